#include "norvane/rtl/formats.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "norvane/rtl/exceptions.h"

namespace norvane {

FormatSettings& Formats() {
    static FormatSettings f;
    return f;
}

void SetFormatNames(FormatSettings& f, bool french) {
    if (french) {
        f.ShortMonthNames = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                             "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
        f.LongMonthNames = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                            "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
        f.ShortDayNames = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
        f.LongDayNames = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
    } else {
        FormatSettings english;
        f.ShortMonthNames = english.ShortMonthNames;
        f.LongMonthNames = english.LongMonthNames;
        f.ShortDayNames = english.ShortDayNames;
        f.LongDayNames = english.LongDayNames;
    }
}

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// ---------------------------------------------------------------- dates

struct DateToken {
    enum Kind { Lit, Day, Month, Year, Hour, Min, Sec, DateSep, TimeSep } kind;
    int count = 0;
    std::string text;
};

std::vector<DateToken> TokenizeDate(std::string_view fmt) {
    std::vector<DateToken> out;
    auto addLit = [&](std::string_view t) {
        if (!out.empty() && out.back().kind == DateToken::Lit)
            out.back().text += t;
        else
            out.push_back({DateToken::Lit, 0, std::string(t)});
    };
    bool lastWasHour = false;
    for (std::size_t i = 0; i < fmt.size();) {
        char c = fmt[i];
        char lc = Lower(c);
        if (c == '"' || c == '\'') {
            auto end = fmt.find(c, i + 1);
            if (end == std::string_view::npos) end = fmt.size();
            addLit(fmt.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's') {
            std::size_t j = i;
            while (j < fmt.size() && Lower(fmt[j]) == lc) ++j;
            int n = static_cast<int>(j - i);
            DateToken::Kind k = lc == 'd'                 ? DateToken::Day
                                : lc == 'y'               ? DateToken::Year
                                : lc == 'h'               ? DateToken::Hour
                                : lc == 'n'               ? DateToken::Min
                                : lc == 's'               ? DateToken::Sec
                                : (lastWasHour && n <= 2) ? DateToken::Min
                                                          : DateToken::Month;
            out.push_back({k, n, {}});
            lastWasHour = k == DateToken::Hour;
            i = j;
            continue;
        }
        if (c == '/')
            out.push_back({DateToken::DateSep, 1, {}});
        else if (c == ':')
            out.push_back({DateToken::TimeSep, 1, {}});
        else
            addLit(fmt.substr(i, 1));
        i += 1;
    }
    return out;
}

std::string Pad2(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

std::string FormatDateTimeImpl(std::string_view format, TDateTime value, const FormatSettings& f, int depth) {
    if (!std::isfinite(value) || std::fabs(value) > 3e6) return {};
    TDate day = static_cast<TDate>(std::trunc(value));
    long long ms = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
    if (ms >= 86400000) ms = 86399999;
    CivilDate c = DecodeDate(day);
    int hour = static_cast<int>(ms / 3600000), minute = static_cast<int>(ms / 60000 % 60),
        second = static_cast<int>(ms / 1000 % 60);
    int dow = static_cast<int>(((day % 7) + 7 + 6) % 7);  // day 0 was a Saturday
    std::string out;
    for (const DateToken& t : TokenizeDate(format)) {
        switch (t.kind) {
            case DateToken::Lit:
                out += t.text;
                break;
            case DateToken::DateSep:
                out += f.DateSeparator;
                break;
            case DateToken::TimeSep:
                out += f.TimeSeparator;
                break;
            case DateToken::Day:
                if (t.count == 1)
                    out += std::to_string(c.day);
                else if (t.count == 2)
                    out += Pad2(c.day);
                else if (t.count == 3)
                    out += f.ShortDayNames[dow];
                else if (t.count == 4)
                    out += f.LongDayNames[dow];
                else if (depth == 0)
                    out += FormatDateTimeImpl(f.ShortDateFormat, day, f, 1);
                break;
            case DateToken::Month:
                if (t.count == 1)
                    out += std::to_string(c.month);
                else if (t.count == 2)
                    out += Pad2(c.month);
                else if (t.count == 3)
                    out += f.ShortMonthNames[c.month - 1];
                else
                    out += f.LongMonthNames[c.month - 1];
                break;
            case DateToken::Year:
                if (t.count <= 2)
                    out += Pad2(c.year % 100);
                else {
                    std::string y = std::to_string(c.year);
                    out += std::string(y.size() < 4 ? 4 - y.size() : 0, '0') + y;
                }
                break;
            case DateToken::Hour:
                out += t.count == 1 ? std::to_string(hour) : Pad2(hour);
                break;
            case DateToken::Min:
                out += t.count == 1 ? std::to_string(minute) : Pad2(minute);
                break;
            case DateToken::Sec:
                out += t.count == 1 ? std::to_string(second) : Pad2(second);
                break;
        }
    }
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view word) {
    if (word.empty() || text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[i]) != Lower(word[i])) return false;
    return true;
}

// Month from a name at the start of text (this process's names, then English
// and French ones); the longest match wins. 0 when none.
int ReadMonthName(std::string_view& text, const FormatSettings& f) {
    FormatSettings en, fr;
    SetFormatNames(fr, true);
    int best = 0;
    std::size_t bestLen = 0;
    for (const FormatSettings* s :
         {&f, static_cast<const FormatSettings*>(&en), static_cast<const FormatSettings*>(&fr)}) {
        for (int m = 0; m < 12; ++m) {
            for (const std::string* name : {&s->LongMonthNames[m], &s->ShortMonthNames[m]}) {
                std::string_view n = *name;
                if (!n.empty() && n.back() == '.') n.remove_suffix(1);
                if (n.size() > bestLen && StartsWithNoCase(text, n)) best = m + 1, bestLen = n.size();
            }
        }
    }
    text.remove_prefix(bestLen);
    if (best && !text.empty() && text.front() == '.') text.remove_prefix(1);
    return best;
}

bool ReadNumber(std::string_view& text, int maxDigits, int* value, int* digits) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    int v = 0, n = 0;
    while (n < maxDigits && !text.empty() && IsDigit(text.front())) {
        v = v * 10 + (text.front() - '0');
        text.remove_prefix(1);
        ++n;
    }
    *value = v;
    *digits = n;
    return n > 0;
}

bool IsDateSepChar(char c, const FormatSettings& f) { return c == f.DateSeparator || c == '/' || c == '-' || c == '.'; }

int CurrentYear() { return DecodeDate(Today()).year; }

int ExpandTwoDigitYear(int yy, const FormatSettings& f) {
    int now = CurrentYear();
    int window = f.TwoDigitYearCenturyWindow > 0 ? f.TwoDigitYearCenturyWindow : 0;
    int base = now - window;
    int year = yy + (base / 100) * 100;
    if (window > 0 && year < base) year += 100;
    if (window == 0) year = yy + (now / 100) * 100;
    return year;
}

// ---------------------------------------------------------------- numbers

// An unsigned decimal: integer digits without leading zeros ("" for zero) and
// fraction digits.
struct Decimal {
    bool neg = false;
    std::string ip;
    std::string fp;
    bool isZero() const {
        for (char c : ip)
            if (c != '0') return false;
        for (char c : fp)
            if (c != '0') return false;
        return true;
    }
};

Decimal FromCurrency(Currency v) {
    Decimal d;
    std::int64_t raw = v.raw();
    d.neg = raw < 0;
    std::uint64_t a = d.neg ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::uint64_t ip = a / 10000, fp = a % 10000;
    d.ip = ip ? std::to_string(ip) : "";
    std::string f = std::to_string(fp);
    d.fp = std::string(4 - f.size(), '0') + f;
    return d;
}

// At 15 significant digits, the precision a double carries reliably.
std::optional<Decimal> FromDouble(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e18) return std::nullopt;
    Decimal d;
    d.neg = std::signbit(v) && v != 0;
    if (v == 0) return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    auto e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (IsDigit(c)) digits += c;
    int exp = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
    if (exp >= 0) {
        std::size_t n = static_cast<std::size_t>(exp) + 1;
        if (digits.size() < n) digits.append(n - digits.size(), '0');
        d.ip = digits.substr(0, n);
        d.fp = digits.substr(n);
    } else {
        d.fp = std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
    while (!d.ip.empty() && d.ip.front() == '0') d.ip.erase(0, 1);
    return d;
}

// Rounds to k fraction digits, half away from zero; fp ends exactly k long.
void RoundTo(Decimal& d, std::size_t k) {
    if (d.fp.size() <= k) {
        d.fp.append(k - d.fp.size(), '0');
        return;
    }
    bool up = d.fp[k] >= '5';
    d.fp.resize(k);
    if (!up) return;
    std::string s = d.ip + d.fp;
    int i = static_cast<int>(s.size()) - 1;
    for (; i >= 0; --i) {
        if (s[i] == '9')
            s[i] = '0';
        else {
            ++s[i];
            break;
        }
    }
    if (i < 0) s.insert(s.begin(), '1');
    d.ip = s.substr(0, s.size() - k);
    d.fp = s.substr(s.size() - k);
    while (!d.ip.empty() && d.ip.front() == '0') d.ip.erase(0, 1);
}

std::string Group(const std::string& ip, char sep) {
    std::string out;
    for (std::size_t j = 0; j < ip.size(); ++j) {
        std::size_t r = ip.size() - 1 - j;
        if (j > 0 && (r + 1) % 3 == 0) out += sep;
        out += ip[j];
    }
    return out;
}

std::string GeneralText(Decimal d, const FormatSettings& f) {
    while (!d.fp.empty() && d.fp.back() == '0') d.fp.pop_back();
    std::string s = d.ip.empty() ? "0" : d.ip;
    if (!d.fp.empty()) s += f.DecimalSeparator + d.fp;
    if (d.neg && !d.isZero()) s = "-" + s;
    return s;
}

std::vector<std::string_view> SplitSections(std::string_view mask) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == ';') {
            out.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(mask.substr(start));
    return out;
}

struct MaskToken {
    enum Kind { Lit, Digit, Point } kind;
    char ph = 0;  // '0' or '#'
    bool afterPoint = false;
    std::string text;
};

// Formats the magnitude of d by one section of a picture; `minus` puts a sign in front.
std::string FormatSection(std::string_view sec, Decimal d, bool minus, const FormatSettings& f) {
    std::vector<MaskToken> toks;
    bool point = false, grouping = false;
    int intPH = 0, fracPH = 0, firstZeroInt = -1, lastZeroFrac = 0;
    for (std::size_t i = 0; i < sec.size(); ++i) {
        char c = sec[i];
        if (c == '"' || c == '\'') {
            auto end = sec.find(c, i + 1);
            if (end == std::string_view::npos) end = sec.size();
            toks.push_back({MaskToken::Lit, 0, false, std::string(sec.substr(i + 1, end - i - 1))});
            i = end;
        } else if (c == '0' || c == '#') {
            toks.push_back({MaskToken::Digit, c, point, {}});
            if (point) {
                ++fracPH;
                if (c == '0') lastZeroFrac = fracPH;
            } else {
                if (c == '0' && firstZeroInt < 0) firstZeroInt = intPH;
                ++intPH;
            }
        } else if (c == '.' && !point) {
            point = true;
            toks.push_back({MaskToken::Point, 0, false, {}});
        } else if (c == '.' || c == ',') {
            if (!point && c == ',') grouping = true;
        } else {
            toks.push_back({MaskToken::Lit, 0, false, std::string(1, c)});
        }
    }
    RoundTo(d, static_cast<std::size_t>(fracPH));
    while (static_cast<int>(d.fp.size()) > lastZeroFrac && d.fp.back() == '0') d.fp.pop_back();
    std::string ip = d.ip;
    int minInt = firstZeroInt < 0 ? 0 : intPH - firstZeroInt;
    if (static_cast<int>(ip.size()) < minInt) ip.insert(0, static_cast<std::size_t>(minInt) - ip.size(), '0');
    const int L = static_cast<int>(ip.size());

    auto digitAt = [&](int j, std::string& out) {
        int r = L - 1 - j;
        if (grouping && j > 0 && (r + 1) % 3 == 0) out += f.ThousandSeparator;
        out += ip[static_cast<std::size_t>(j)];
    };
    std::string out;
    int intIdx = 0, fracIdx = 0;
    bool intEmitted = false;
    for (const MaskToken& t : toks) {
        if (t.kind == MaskToken::Lit) {
            out += t.text;
            continue;
        }
        if (t.kind == MaskToken::Point) {
            if (intPH == 0 && !intEmitted) {
                for (int j = 0; j < L; ++j) digitAt(j, out);
                intEmitted = true;
            }
            if (!d.fp.empty()) out += f.DecimalSeparator;
            continue;
        }
        if (t.afterPoint) {
            if (fracIdx < static_cast<int>(d.fp.size())) out += d.fp[static_cast<std::size_t>(fracIdx)];
            ++fracIdx;
            continue;
        }
        int pos = intPH - 1 - intIdx;  // 0 for the units placeholder
        if (intIdx == 0) {
            for (int j = 0; j <= L - intPH; ++j) digitAt(j, out);
        } else {
            int j = L - 1 - pos;
            if (j >= 0 && j < L) digitAt(j, out);
        }
        ++intIdx;
        intEmitted = true;
    }
    if (!intEmitted && intPH == 0 && L > 0 && !point)
        for (int j = 0; j < L; ++j) digitAt(j, out);
    return minus ? "-" + out : out;
}

std::string FormatPicture(std::string_view mask, const Decimal& value, const FormatSettings& f) {
    std::vector<std::string_view> secs = SplitSections(mask);
    Decimal mag = value;
    mag.neg = false;
    auto rounded = [&](std::string_view sec) {
        // Does the value round to zero by this section's decimals?
        int fracPH = 0;
        bool point = false;
        for (char c : sec) {
            if (c == '.')
                point = true;
            else if (point && (c == '0' || c == '#'))
                ++fracPH;
        }
        Decimal r = mag;
        RoundTo(r, static_cast<std::size_t>(fracPH));
        return r.isZero();
    };
    bool hasZeroSec = secs.size() >= 3 && !secs[2].empty();
    if (value.isZero()) return FormatSection(hasZeroSec ? secs[2] : secs[0], mag, false, f);
    std::string_view sec = secs[0];
    bool minus = value.neg;
    if (value.neg && secs.size() >= 2 && !secs[1].empty()) sec = secs[1], minus = false;
    if (rounded(sec)) {
        if (hasZeroSec) return FormatSection(secs[2], Decimal{}, false, f);
        minus = false;
    }
    return FormatSection(sec, mag, minus, f);
}

}  // namespace

// ---------------------------------------------------------------- dates (public)

std::string FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& f) {
    return FormatDateTimeImpl(format, value, f, 0);
}

std::string DateToStr(TDate d, const FormatSettings& f) { return FormatDateTimeImpl(f.ShortDateFormat, d, f, 0); }

std::optional<TDate> TryStrToDate(std::string_view text, std::string_view format, const FormatSettings& f) {
    std::vector<DateToken> toks = TokenizeDate(format);
    int day = -1, month = -1, year = -1;
    bool twoDigitYear = false;
    for (std::size_t ti = 0; ti < toks.size(); ++ti) {
        const DateToken& t = toks[ti];
        // A text that stops after day and month (or month and day) takes this year.
        std::string_view rest = TrimBlanks(text);
        if (rest.empty()) {
            bool onlyYearLeft = true;
            for (std::size_t k = ti; k < toks.size(); ++k)
                if (toks[k].kind != DateToken::Year && toks[k].kind != DateToken::Lit &&
                    toks[k].kind != DateToken::DateSep)
                    onlyYearLeft = false;
            if (onlyYearLeft && day > 0 && month > 0 && year < 0) break;
        }
        int v = 0, n = 0;
        switch (t.kind) {
            case DateToken::Lit:
                for (char c : t.text) {
                    if (IsBlank(c)) {
                        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
                        continue;
                    }
                    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
                    if (text.empty() || Lower(text.front()) != Lower(c)) return std::nullopt;
                    text.remove_prefix(1);
                }
                break;
            case DateToken::DateSep:
            case DateToken::TimeSep:
                while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
                if (text.empty()) return std::nullopt;
                if (t.kind == DateToken::DateSep ? !IsDateSepChar(text.front(), f) : text.front() != f.TimeSeparator)
                    return std::nullopt;
                text.remove_prefix(1);
                break;
            case DateToken::Day:
                if (t.count >= 3) {  // a day name: read and ignored
                    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
                    while (!text.empty() && !IsBlank(text.front()) && !IsDigit(text.front()) && text.front() != ',')
                        text.remove_prefix(1);
                    break;
                }
                if (!ReadNumber(text, 2, &v, &n)) return std::nullopt;
                day = v;
                break;
            case DateToken::Month:
                while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
                if (!text.empty() && IsDigit(text.front())) {
                    ReadNumber(text, 2, &v, &n);
                    month = v;
                } else if (t.count >= 3) {
                    month = ReadMonthName(text, f);
                    if (month == 0) return std::nullopt;
                } else {
                    return std::nullopt;
                }
                break;
            case DateToken::Year:
                if (!ReadNumber(text, 4, &v, &n)) return std::nullopt;
                year = v;
                twoDigitYear = n <= 2;
                break;
            case DateToken::Hour:
            case DateToken::Min:
            case DateToken::Sec:
                if (!ReadNumber(text, 2, &v, &n)) return std::nullopt;
                break;
        }
    }
    if (!TrimBlanks(text).empty()) return std::nullopt;
    if (day < 0 || month < 0) return std::nullopt;
    if (year < 0)
        year = CurrentYear();
    else if (twoDigitYear)
        year = ExpandTwoDigitYear(year, f);
    return EncodeDate(year, month, day);
}

TDate StrToDate(std::string_view text, const FormatSettings& f) {
    auto d = TryStrToDate(text, f.ShortDateFormat, f);
    if (!d) throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return *d;
}

bool IsBlankDateText(std::string_view text) {
    for (char c : text) {
        if (IsDigit(c)) return false;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// ---------------------------------------------------------------- numbers (public)

std::optional<Currency> TryStrToCurr(std::string_view text, const FormatSettings& f) {
    text = TrimBlanks(text);
    bool neg = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        neg = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t ip = 0;
    std::string frac;
    bool point = false, any = false;
    constexpr std::uint64_t kMaxUnits = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 10000;
    for (char c : text) {
        if (IsDigit(c)) {
            any = true;
            if (point)
                frac += c;
            else {
                ip = ip * 10 + static_cast<std::uint64_t>(c - '0');
                if (ip > kMaxUnits) return std::nullopt;
            }
        } else if (c == f.DecimalSeparator && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    std::uint64_t fp = 0;
    for (std::size_t i = 0; i < 4; ++i)
        fp = fp * 10 + (i < frac.size() ? static_cast<std::uint64_t>(frac[i] - '0') : 0);
    std::uint64_t raw = ip * 10000 + fp;
    if (frac.size() > 4) {  // beyond the fourth decimal: half to even
        char first = frac[4];
        bool restNonZero = frac.find_first_not_of('0', 5) != std::string::npos;
        if (first > '5' || (first == '5' && (restNonZero || raw % 2 == 1))) ++raw;
    }
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    std::int64_t r = static_cast<std::int64_t>(raw);
    return Currency::FromRaw(neg ? -r : r);
}

Currency StrToCurr(std::string_view text, const FormatSettings& f) {
    auto v = TryStrToCurr(text, f);
    if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return *v;
}

std::optional<double> TryStrToFloat(std::string_view text, const FormatSettings& f) {
    text = TrimBlanks(text);
    std::string norm;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') norm += '-';
        ++i;
    }
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (IsDigit(c)) {
            norm += c;
            digits = true;
        } else if (c == f.DecimalSeparator && !point) {
            norm += '.';
            point = true;
        } else
            break;
    }
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        norm += 'e';
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) norm += text[i++];
        bool expDigits = false;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            norm += text[i];
            expDigits = true;
        }
        if (!expDigits) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    double v = 0;
    auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

double StrToFloat(std::string_view text, const FormatSettings& f) {
    auto v = TryStrToFloat(text, f);
    if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return *v;
}

std::string CurrToStr(Currency v, const FormatSettings& f) { return GeneralText(FromCurrency(v), f); }

std::string FloatToStr(double v, const FormatSettings& f) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v != 0 && (std::fabs(v) >= 1e15 || std::fabs(v) < 1e-5)) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
        std::string s(buf, res.ptr);
        auto e = s.find('e');
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        if (mant.find('.') != std::string::npos) {
            while (mant.back() == '0') mant.pop_back();
            if (mant.back() == '.') mant.pop_back();
        }
        for (char& c : mant)
            if (c == '.') c = f.DecimalSeparator;
        if (exp[0] == '+')
            exp.erase(0, 1);
        else
            exp.erase(1, exp.find_first_not_of('0', 1) - 1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        return mant + "E" + exp;
    }
    return GeneralText(*FromDouble(v), f);
}

std::string FormatCurr(std::string_view mask, Currency v, const FormatSettings& f) {
    if (mask.empty()) return CurrToStr(v, f);
    return FormatPicture(mask, FromCurrency(v), f);
}

std::string FormatFloat(std::string_view mask, double v, const FormatSettings& f) {
    auto d = FromDouble(v);
    if (!d || mask.empty()) return FloatToStr(v, f);
    return FormatPicture(mask, *d, f);
}

std::string FormatNumber(Currency v, int digits, const FormatSettings& f) {
    Decimal d = FromCurrency(v);
    RoundTo(d, static_cast<std::size_t>(digits < 0 ? 0 : digits));
    std::string s = Group(d.ip.empty() ? "0" : d.ip, f.ThousandSeparator);
    if (!d.fp.empty()) s += f.DecimalSeparator + d.fp;
    return d.neg && !d.isZero() ? "-" + s : s;
}

std::string CurrToStrF(Currency v, int digits, const FormatSettings& f) {
    if (digits < 0) digits = f.CurrencyDecimals;
    Decimal d = FromCurrency(v);
    d.neg = false;
    RoundTo(d, static_cast<std::size_t>(digits));
    std::string n = Group(d.ip.empty() ? "0" : d.ip, f.ThousandSeparator);
    if (!d.fp.empty()) n += f.DecimalSeparator + d.fp;
    const std::string& s = f.CurrencyString;
    if (v.raw() >= 0 || d.isZero()) {
        switch (f.CurrencyFormat) {
            case 1:
                return n + s;
            case 2:
                return s + " " + n;
            case 3:
                return n + " " + s;
            default:
                return s + n;
        }
    }
    switch (f.NegCurrFormat) {
        case 1:
            return "-" + s + n;
        case 2:
            return s + "-" + n;
        case 3:
            return s + n + "-";
        case 4:
            return "(" + n + s + ")";
        case 5:
            return "-" + n + s;
        case 6:
            return n + "-" + s;
        case 7:
            return n + s + "-";
        case 8:
            return "-" + n + " " + s;
        case 9:
            return "-" + s + " " + n;
        case 10:
            return n + " " + s + "-";
        case 11:
            return s + " " + n + "-";
        case 12:
            return s + " -" + n;
        case 13:
            return n + "- " + s;
        case 14:
            return "(" + s + " " + n + ")";
        case 15:
            return "(" + n + " " + s + ")";
        default:
            return "(" + s + n + ")";
    }
}

}  // namespace norvane
