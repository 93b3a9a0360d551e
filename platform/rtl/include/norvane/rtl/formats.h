#pragma once
// The process-wide formatting state (short date format, currency symbol and
// placement) that every date and money field of the host and its modules follows,
// and the conversions between text, dates and money that read it. One instance
// per process: it lives in the shared runtime, so a setting made by a module
// shows in the host's fields too. User-interface thread only.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "norvane/rtl/api.h"
#include "norvane/rtl/currency.h"
#include "norvane/rtl/date.h"

namespace norvane {

struct FormatSettings {
    // Letters d, m, y (either case) stand for day, month and year; "/" stands for
    // DateSeparator. "dd" two digits, "d" no leading zero, "mmm" the short month
    // name, "mmmm" the long one, "yy" two-digit year, "yyyy" four digits.
    std::string ShortDateFormat = "DD/MM/YYYY";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    std::string CurrencyString = "$";
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 0;
    // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;
    // A two-digit year is taken within this many years before now (and the rest after).
    int TwoDigitYearCenturyWindow = 50;
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
};

// The process's formats.
NORVANE_RTL_API FormatSettings& Formats();
// Month and day names in French (language 2) or English (anything else).
NORVANE_RTL_API void SetFormatNames(FormatSettings& f, bool french);

// ---- dates ----
// Text of a date (or date and time) by a format; letters h, n, s give hours,
// minutes and seconds, "m" right after an hour is minutes. Text in double or
// single quotes is copied as it stands.
NORVANE_RTL_API std::string FormatDateTime(std::string_view format, TDateTime value,
                                           const FormatSettings& f = Formats());
NORVANE_RTL_API std::string DateToStr(TDate d, const FormatSettings& f = Formats());
// Reads a date written by the format: fields may lack leading zeros and carry
// leading blanks; any of "/", "-" and "." is accepted where the format has the
// date separator; a text without its year takes the current year. Empty when the
// text is not a date that exists.
NORVANE_RTL_API std::optional<TDate> TryStrToDate(std::string_view text, std::string_view format,
                                                  const FormatSettings& f = Formats());
// Same by the short date format; throws EConvertError "'text' is not a valid date".
NORVANE_RTL_API TDate StrToDate(std::string_view text, const FormatSettings& f = Formats());
// True for a text with no digit or letter at all, such as an empty mask "  /  /    ".
NORVANE_RTL_API bool IsBlankDateText(std::string_view text);

// ---- numbers and money ----
// Optional blanks, optional sign, digits with at most one decimal separator.
// Anything else (letters, thousands separators, a second sign) is refused.
// Money keeps 4 decimals; a fifth and later round half to even.
NORVANE_RTL_API std::optional<Currency> TryStrToCurr(std::string_view text, const FormatSettings& f = Formats());
// Throws EConvertError "'text' is not a valid floating point value".
NORVANE_RTL_API Currency StrToCurr(std::string_view text, const FormatSettings& f = Formats());
// The same grammar, plus an exponent ("1.5E3").
NORVANE_RTL_API std::optional<double> TryStrToFloat(std::string_view text, const FormatSettings& f = Formats());
NORVANE_RTL_API double StrToFloat(std::string_view text, const FormatSettings& f = Formats());

// Shortest text of the value: "12.5", "-3", "0.0001".
NORVANE_RTL_API std::string CurrToStr(Currency v, const FormatSettings& f = Formats());
// Up to 15 significant digits, no exponent below 1e15.
NORVANE_RTL_API std::string FloatToStr(double v, const FormatSettings& f = Formats());

// Picture formatting: sections "positive;negative;zero", "0" a digit always
// shown, "#" a digit shown when significant, "." the decimal point, "," anywhere
// before the point groups thousands, quoted text and any other character copied
// as they stand. Rounds half away from zero. An empty mask gives CurrToStr.
NORVANE_RTL_API std::string FormatCurr(std::string_view mask, Currency v, const FormatSettings& f = Formats());
// The same for a double, taken at 15 significant digits.
NORVANE_RTL_API std::string FormatFloat(std::string_view mask, double v, const FormatSettings& f = Formats());

// Thousands-grouped amount with `digits` decimals ("1,234.50"), half away from zero.
NORVANE_RTL_API std::string FormatNumber(Currency v, int digits, const FormatSettings& f = Formats());
// Money with the currency symbol placed by CurrencyFormat / NegCurrFormat;
// digits < 0 means CurrencyDecimals.
NORVANE_RTL_API std::string CurrToStrF(Currency v, int digits = -1, const FormatSettings& f = Formats());

}  // namespace norvane
