/*
 * Passes parsing, date printing and today's date on to the runtime library, keeping no state of
 * its own.
 */
#include "sttm/process_formats.h"

#include "norvane/rtl/formats.h"

namespace norvane::sttm {

// The format is fetched at each call, so a changed ShortDateFormat applies to the next text
// parsed.
std::optional<TDate> ProcessValueFormats::parseDate(std::string_view text) const {
    return TryStrToDate(text, Formats().ShortDateFormat);
}

std::string ProcessValueFormats::formatDate(TDate date) const { return DateToStr(date); }

std::optional<Currency> ProcessValueFormats::parseMoney(std::string_view text) const { return TryStrToCurr(text); }

std::optional<double> ProcessValueFormats::parseFloat(std::string_view text) const { return TryStrToFloat(text); }

TDate ProcessValueFormats::today() const { return Today(); }

}  // namespace norvane::sttm
