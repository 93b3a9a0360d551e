/*
 * Turns dates, numbers and money into the text users see, and typed dates back into day values.
 * The separators and currency layout come from one shared FormatSettings object. FormatFloat and
 * FormatCurrency both leave the digits to Fixed, which works on the absolute value, and add sign,
 * prefix and suffix themselves. The Utf8 helpers count characters instead of bytes.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "norvane/db/field.h"

namespace norvane::db {

// Made on first use and handed out by reference, so a changed setting shows in the next formatted
// value. No lock guards it: change it while no other thread is formatting.
FormatSettings& Formats() {
    static FormatSettings s;
    return s;
}

// Counts the bytes that begin a character; continuation bytes have the form 10xxxxxx and are
// passed over. A two-byte letter such as "é" counts once.
int Utf8Length(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Utf8Left(const std::string& s, int chars) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // The cut falls just before the first unwanted character's lead byte, so a multi-byte
            // character is not split.
            if (n == chars) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

std::string FormatDate(const std::string& format, norvane::TDate d) {
    norvane::CivilDate c = norvane::DecodeDate(d);
    std::string out;
    char buf[16];
    for (size_t i = 0; i < format.size();) {
        char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        // A run of the same letter, in either case, is one field whose length picks the width: for
        // March "m" gives 3 and "mm" gives 03.
        size_t run = 1;
        while (i + run < format.size() &&
               std::tolower(static_cast<unsigned char>(format[i + run])) == ch)
            ++run;
        if (ch == 'y') {
            if (run >= 3) std::snprintf(buf, sizeof buf, "%04d", c.year);
            else std::snprintf(buf, sizeof buf, "%02d", c.year % 100);
            out += buf;
        } else if (ch == 'm') {
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", c.month);
            out += buf;
        } else if (ch == 'd') {
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", c.day);
            out += buf;
        } else {
            out.append(run, format[i]);
        }
        i += run;
    }
    return out;
}

std::optional<norvane::TDate> ParseDate(const std::string& format, const std::string& text) {
    std::string order;
    for (char c : format) {
        char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only the first appearance of each letter counts, so "dd.mm.yyyy" becomes "dmy". A format
        // that lacks one of the three falls back to year, month, day.
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
    }
    if (order.size() != 3) order = "ymd";
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) cur += c;
        else if (std::isspace(static_cast<unsigned char>(c)) && cur.empty()) continue;
        else { if (!cur.empty()) parts.push_back(cur); cur.clear(); }
    }
    if (!cur.empty()) parts.push_back(cur);
    if (parts.size() != 3) return std::nullopt;
    int y = 0, m = 0, d = 0;
    for (size_t i = 0; i < 3; ++i) {
        // At most four digits per part, which also keeps stoi within the range of int.
        if (parts[i].size() > 4) return std::nullopt;
        int v = std::stoi(parts[i]);
        if (order[i] == 'y') {
            // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
            if (parts[i].size() <= 2) v += v < 50 ? 2000 : 1900;
            y = v;
        } else if (order[i] == 'm') m = v;
        else d = v;
    }
    return norvane::EncodeDate(y, m, d);
}

namespace {

std::string GroupDigits(const std::string& digits, char sep) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[static_cast<size_t>(i)];
        int left = n - 1 - i;
        // A separator goes in wherever a multiple of three digits is still to come: 1234567 gets
        // one after the 1 and one after the 4. A zero sep means no grouping.
        if (sep && left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

// Formats |v| with a number of decimals, rounding halves away from zero on the
// value's shortest decimal form (15 significant digits), so that a stored
// 1234567.005 rounds up as the user reads it, not down as its binary form lies.
std::string Fixed(double v, int decimals, bool thousands) {
    v = std::fabs(v);
    int intDigits = v >= 1 ? static_cast<int>(std::floor(std::log10(v))) + 1 : 1;
    // Leaves 15 significant digits in all: 1234567.005 has 7 before the point, so it is printed
    // with 8 decimals as 1234567.00500000.
    int prec = std::clamp(15 - intDigits, 0, 30);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", prec, v);
    std::string s = buf;
    auto dot = s.find('.');
    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    while (static_cast<int>(fp.size()) <= decimals) fp += '0';
    // The first digit cut off decides the rounding: for 1234567.005 at two decimals it is the 5,
    // so 123456700 becomes 123456701.
    bool up = fp[static_cast<size_t>(decimals)] >= '5';
    std::string digits = ip + fp.substr(0, static_cast<size_t>(decimals));
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
        // All digits were nines: 9.995 at two decimals gives "999", which turns to "000" and then
        // "1000", shown as 10.00.
        if (i < 0) digits = "1" + digits;
        else ++digits[static_cast<size_t>(i)];
    }
    ip = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    fp = digits.substr(digits.size() - static_cast<size_t>(decimals));
    std::string out = GroupDigits(ip, thousands ? Formats().thousandSeparator : 0);
    if (decimals > 0) out += Formats().decimalSeparator + fp;
    return out;
}

}  // namespace

std::string FormatFloat(const std::string& formatIn, double v) {
    std::string format = formatIn;
    std::string negFormat;
    auto semi = format.find(';');
    if (semi != std::string::npos) {
        negFormat = format.substr(semi + 1);
        format = format.substr(0, semi);
    }
    // The part after the semicolon brings its own sign marks, so it gets the positive value.
    if (v < 0 && !negFormat.empty()) return FormatFloat(negFormat, -v);
    auto isPat = [](char c) { return c == '#' || c == '0' || c == ',' || c == '.'; };
    size_t a = 0;
    while (a < format.size() && !isPat(format[a])) ++a;
    size_t b = format.size();
    while (b > a && !isPat(format[b - 1])) --b;
    std::string prefix = format.substr(0, a), body = format.substr(a, b - a), suffix = format.substr(b);
    if (body.empty()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        // Without a digit pattern the format is returned as literal text; an empty format gives
        // the plain number.
        return format.empty() ? std::string(buf) : format;
    }
    bool thousands = body.find(',') != std::string::npos;
    int decimals = 0;
    auto dot = body.find('.');
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < body.size(); ++i)
            if (body[i] == '0' || body[i] == '#') ++decimals;
    std::string num = Fixed(v, decimals, thousands);
    // A value that rounds to zero loses its minus, so -0.001 with "0.00" shows 0.00.
    bool negative = v < 0 && num.find_first_not_of("0.,") != std::string::npos;
    return (negative && negFormat.empty() ? "-" : "") + prefix + num + suffix;
}

std::string FormatCurrency(norvane::Currency c) {
    const FormatSettings& f = Formats();
    bool neg = c.raw() < 0;
    std::string num = Fixed(std::fabs(c.toDouble()), 2, true);
    // An amount that shows as zero must not carry a minus or brackets.
    if (num.find_first_not_of("0.,") == std::string::npos) neg = false;
    const std::string& s = f.currencyString;
    std::string pos;
    switch (f.currencyFormat) {
    case 1: pos = num + s; break;
    case 2: pos = s + " " + num; break;
    case 3: pos = num + " " + s; break;
    default: pos = s + num; break;
    }
    if (!neg) return pos;
    switch (f.negCurrencyFormat) {
    case 0: return "(" + pos + ")";
    case 5: return "-" + num + s;
    case 8: return "-" + num + " " + s;
    default: return "-" + pos;
    }
}

}  // namespace norvane::db
