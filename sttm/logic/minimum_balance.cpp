/*
 * Reads the minimum balance as typed: blank text means no minimum, which differs from a minimum of
 * 0, and text that does not parse throws. The second overload supplies the parser from the run's
 * formats.
 */
#include "sttm/minimum_balance.h"

#include <string>

#include "norvane/rtl/exceptions.h"

namespace norvane::sttm {

std::optional<Currency> MinimumBalance(std::string_view boxText, const MoneyParser& parseMoney) {
    std::string_view t = boxText;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    if (t.empty()) return std::nullopt;
    if (auto amount = parseMoney(t)) return amount;
    // Quotes the text untrimmed, just as it was entered.
    throw EConvertError("The minimum balance \"" + std::string(boxText) + "\" is not an amount.");
}

std::optional<Currency> MinimumBalance(std::string_view boxText, const ValueFormats& formats) {
    return MinimumBalance(boxText, [&formats](std::string_view t) { return formats.parseMoney(t); });
}

}  // namespace norvane::sttm
