#pragma once
// The rules a client record must pass before it is written, and the defaults a
// new client starts with. They compute on plain values: the data module copies
// the record and the screen's unbound controls in, applies the verdict out.
#include <optional>
#include <string>

#include "norvane/data/records.h"

namespace norvane::clmt {

// Pages of the client screen, as the user sees them.
enum class Page { None = 0, General = 1, Control = 2, Comments = 3 };

// Message lines of the screen's message list used by the record rules.
namespace msg {
inline constexpr int kSalesRepMissing = 0;
inline constexpr int kPostalCodeRequired = 1;
inline constexpr int kTermsRequired = 2;
inline constexpr int kClientHasTransactions = 3;
inline constexpr int kTerritoryNotFound = 4;
inline constexpr int kTermsNotFound = 5;
inline constexpr int kSalesRepNotFound = 6;
inline constexpr int kBillToNotFound = 7;
inline constexpr int kAccountNotFound = 8;
inline constexpr int kClientPickerTitle = 9;
inline constexpr int kEmailRequired = 10;
inline constexpr int kCodeBoxOpen = 11;
inline constexpr int kTypedCodeExists = 12;
inline constexpr int kClientHeld = 13;
inline constexpr int kSaveWaitStopped = 14;
inline constexpr int kDeleteWaitStopped = 15;
inline constexpr int kClientSaved = 16;
inline constexpr int kWaitingForClient = 17;
inline constexpr int kSaveBeforeClosing = 18;
}  // namespace msg

// How a message is put in front of the user.
enum class Box { Plain, Information };

// The boxes of the client screen that the rules read or send the user back to,
// by what they hold; the screen knows which control is which.
enum class ClientBox {
    None,
    Code,
    PostalCode,
    Email,
    SalesRep,
    Territory,
    Terms,
    BillTo,
    Account1,
    Account2,
    Account3,
    Language,
};

// Why a save (or a leave check) was turned down: the message to show (none when
// messageLine is -1), the page to bring forward and the box to focus.
struct Rejection {
    int messageLine = -1;
    Box box = Box::Plain;
    Page page = Page::None;
    ClientBox focus = ClientBox::None;
    friend bool operator==(const Rejection&, const Rejection&) = default;
};

struct TermsRow {
    std::optional<int> days;  // days to due date, may be empty in the table
};

// The reference tables a client points into. Each answer is an exact match on
// the table's primary key; a table that cannot be read throws.
class ReferenceLookups {
public:
    virtual ~ReferenceLookups() = default;
    virtual bool SalesRepExists(const std::string& code) = 0;
    virtual bool TerritoryExists(const std::string& code) = 0;
    // The terms row of a code, empty when the code is unknown (a null code is
    // never a key).
    virtual std::optional<TermsRow> FindTerms(std::optional<int> code) = 0;
    virtual bool ClientExists(const std::string& code) = 0;
    virtual bool AccountExists(int account) = 0;
};

// The client fields the save rules read or write: the client record as the
// company data maps it to cli.DB (the data module reads and writes it back).
using ClientValues = norvane::data::ClientRecord;

// What the screen holds outside the record at the moment of the save.
struct ScreenValues {
    bool editingExisting = false;  // not inserting
    bool codeBoxEnabled = false;
    std::string shipVia;
    int priceListIndex = -1;  // selected position, -1 for none
    int currencyIndex = -1;
    std::string account1Text, account2Text, account3Text;
    int copies = 1;
    std::string formatText;
    std::string intlSetting;  // the "Intl" setting as read
};

// Runs the save checks in their fixed order; the first failure wins. On the
// way it writes into `rec` what a save takes from the tables and the screen
// (due days from the terms, ship-via, price list, currency, copies, invoice
// format); those stay in the record even when a later check rejects.
std::optional<Rejection> ValidateClientSave(ClientValues& rec, const ScreenValues& screen, ReferenceLookups& refs);

// A whole number read from a box's text; text that is no number counts as 0.
int WholeNumberOrZero(const std::string& text);

// Copies shown in the copies box: within 1..10.
int ClampCopies(std::optional<int> copies);

}  // namespace norvane::clmt
