/*
 * Looks up money values by field name for a statement line and for a client's totals. Names match
 * without regard to letter case, and a name that is not a money field gives no value instead of
 * zero, so a caller can tell the two apart.
 */
#include "sttm/statement_rows.h"

#include <cctype>

namespace norvane::sttm {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::optional<Currency> LineFigures::moneyField(std::string_view name) const {
    if (EqualsNoCase(name, "car_debit")) return car_debit;
    if (EqualsNoCase(name, "car_credit")) return car_credit;
    if (EqualsNoCase(name, "car_balance")) return car_balance;
    if (EqualsNoCase(name, "car_interest")) return car_interest;
    return std::nullopt;
}

// Returns 1 to 8 for the names curr_1 to curr_8, and 0 for anything else. The length test comes
// first, which makes name[5] valid and turns away "curr_10".
int ClientTotals::fieldNumber(std::string_view name) {
    if (name.size() != 6) return 0;
    static constexpr std::string_view kPrefix = "curr_";
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kPrefix[i]) return 0;
    }
    const char digit = name[5];
    return digit >= '1' && digit <= '8' ? digit - '0' : 0;
}

std::optional<Currency> ClientTotals::moneyField(std::string_view name) const {
    const int n = fieldNumber(name);
    // Number 8 is a valid field name but not a money field here, so it gives no value. The others
    // are stored from 0: curr_7 is curr[6].
    if (n < 1 || n > 7) return std::nullopt;
    return curr[static_cast<std::size_t>(n - 1)];
}

}  // namespace norvane::sttm
