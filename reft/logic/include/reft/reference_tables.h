#pragma once
// The tables a client's codes point into, as the reference tables screen keeps
// them: which table, which fields, how their codes are written, and which client
// fields use them. The rules compute on plain values, so that a test calls
// them directly and the screen and its data module share one answer.
#include <optional>
#include <string>
#include <vector>

#include "norvane/data/tables.h"

namespace norvane::reft {

// In the order of the screen's pages.
enum class RefKind { SalesReps = 0, Terms, Territories, Accounts, InvoiceFormats };
inline constexpr int kRefKinds = 5;

// The boxes of a page.
enum class RefBox { Code, Name, Days };

struct RefTableInfo {
    RefKind kind;
    const char* table;  // as the client screen names it
    data::Place place;  // the company's folder or the shared one
    const char* codeField;
    const char* nameField;
    const char* daysField;  // terms only, else nullptr
    bool numberCode;        // a whole number greater than 0
    bool codeMadeByEngine;  // invoice formats: the number is given, the name is what clients keep
    int codeLength;         // characters of a text code
    int nameLength;
    // The client fields (cli.DB) that hold this table's code (the format's name).
    std::vector<const char*> clientFields;
};

const RefTableInfo& InfoOf(RefKind kind);
const std::vector<RefTableInfo>& AllRefTables();

// Message lines of the screen's message list.
namespace msg {
inline constexpr int kCodeMissing = 0;
inline constexpr int kCodeLeadingSpace = 1;
inline constexpr int kCodeNotANumber = 2;
inline constexpr int kDaysOutOfRange = 3;
inline constexpr int kCodeExists = 4;
inline constexpr int kFormatNameMissing = 5;
inline constexpr int kFormatNameExists = 6;
inline constexpr int kUsedByClient = 7;
inline constexpr int kUsedByClientOfCompany = 8;
inline constexpr int kFormatRenameInUse = 9;
inline constexpr int kRowHeld = 10;
inline constexpr int kRowChangedMeanwhile = 11;
inline constexpr int kSaveWaitStopped = 12;
inline constexpr int kDeleteWaitStopped = 13;
inline constexpr int kWaitingForRow = 14;
inline constexpr int kSaveBeforeClosing = 15;
inline constexpr int kRowSaved = 16;
inline constexpr int kWholeNumber = 17;
inline constexpr int kCodeTooLong = 18;
}  // namespace msg

// What a row holds, as its boxes show it.
struct RefRow {
    std::optional<long long> number;  // a number code (terms, accounts)
    std::string code;                 // a text code
    std::string name;
    std::optional<long long> days;  // terms
};

struct RefRejection {
    int messageLine;
    RefBox box;
    friend bool operator==(const RefRejection&, const RefRejection&) = default;
};

// The checks a row passes before it is written: the code as the client screen
// will accept it (a text code neither empty, nor starting with a space, nor
// longer than the client's box takes; a number code greater than 0, since the
// client screen refuses terms 0 and reads account 0 as "none"), days of terms
// from 0 to 999, and an invoice format's name.
std::optional<RefRejection> CheckRow(const RefTableInfo& info, const RefRow& row);

// A client that uses a code: the one to name when the code cannot go.
struct ClientUse {
    std::string companyCode;  // empty: the open company
    std::string clientCode;
    std::string clientName;
};

}  // namespace norvane::reft
