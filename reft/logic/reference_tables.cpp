/*
 * Describes the reference tables as plain data and checks a row against that description before it
 * is written. InfoOf picks the entry for a kind, and CheckRow reads the entry's flags to choose
 * which rules apply. Nothing here opens a table or talks to the screen. The data module and the
 * screen build their pages and checks from the same entries.
 */
#include "reft/reference_tables.h"

namespace norvane::reft {

const std::vector<RefTableInfo>& AllRefTables() {
    using data::Place;
    namespace t = data::tbl;
    // Code lengths are those of the client's boxes and fields: a longer code
    // could be kept here and never typed on the client screen.
    static const std::vector<RefTableInfo> tables = {
        {RefKind::SalesReps,
         t::kSlsm,
         Place::Company,
         "Slsm_code",
         "Slsm_name",
         nullptr,
         false,
         false,
         12,
         40,
         {"Cli_salesrep"}},
        {RefKind::Terms,
         t::kArterms,
         Place::Shared,
         "Arterms_code",
         "Arterms_desc",
         "Arterms_days",
         true,
         false,
         0,
         40,
         {"Cli_terms"}},
        {RefKind::Territories,
         t::kArterr,
         Place::Shared,
         "Arterr_code",
         "Arterr_desc",
         nullptr,
         false,
         false,
         3,
         40,
         {"Cli_terr"}},
        {RefKind::Accounts,
         t::kGlm,
         Place::Company,
         "Glm_account",
         "Glm_description",
         nullptr,
         true,
         false,
         0,
         60,
         {"Cli_accnt1", "Cli_accnt2", "Cli_accnt3"}},
        {RefKind::InvoiceFormats,
         t::kFafrm1,
         Place::Company,
         "Number",
         "Name",
         nullptr,
         true,
         true,
         0,
         40,
         {"Cli_format1", "Cli_format2", "Cli_format3"}},
    };
    return tables;
}

// The kind's number is its position in the list, so an entry must stand where its RefKind value
// says: Accounts is 3, the fourth entry. A kind past the end makes at() throw.
const RefTableInfo& InfoOf(RefKind kind) { return AllRefTables().at(static_cast<std::size_t>(kind)); }

namespace {

// Characters as the user counts them (the fields keep UTF-8).
std::size_t Characters(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", two bytes, counts
    // as 1.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::optional<RefRejection> CheckRow(const RefTableInfo& info, const RefRow& row) {
    // The number is not the user's to enter, so the name alone is checked; one made of spaces
    // counts as missing.
    if (info.codeMadeByEngine) {
        if (row.name.find_first_not_of(' ') == std::string::npos)
            return RefRejection{msg::kFormatNameMissing, RefBox::Name};
        return std::nullopt;
    }
    if (info.numberCode) {
        if (!row.number || *row.number <= 0) return RefRejection{msg::kCodeNotANumber, RefBox::Code};
    } else {
        if (row.code.empty()) return RefRejection{msg::kCodeMissing, RefBox::Code};
        if (row.code.front() == ' ') return RefRejection{msg::kCodeLeadingSpace, RefBox::Code};
        // Territories allow 3 characters: "ABC" passes and "ABCD" is refused.
        if (static_cast<int>(Characters(row.code)) > info.codeLength)
            return RefRejection{msg::kCodeTooLong, RefBox::Code};
    }
    // An empty days box is refused like -1 or 1000; 0 and 999 pass.
    if (info.daysField && (!row.days || *row.days < 0 || *row.days > 999))
        return RefRejection{msg::kDaysOutOfRange, RefBox::Days};
    return std::nullopt;
}

}  // namespace norvane::reft
