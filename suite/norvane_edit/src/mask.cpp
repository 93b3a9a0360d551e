/*
 * Parses an edit mask into slots_, one slot per position of the edit text, and converts between
 * that text and the stored value. The constructor fills slots_ and the flags; the conversions
 * afterwards just read them. editTextFor goes from value to edit text and textOf goes back, and
 * both must agree on keepLiterals_ and leadingBlanks_ for a value to survive the round trip. The
 * work is done in UTF-32, so that one index means one character and one slot; UTF-8 is used at the
 * borders.
 */
#include "norvane/edit/mask.h"

#include <QChar>

namespace norvane {

// Decodes without ever failing. The high bits of the lead byte give the length; a byte that is no
// lead byte, or a sequence cut off by the end of the string, goes through the one-byte branch
// below.
std::u32string Utf8ToU32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) {  // stray byte: keep it as Latin-1
            out.push_back(b);
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte. For C3 A9: len is 2, 0xC3 &
        // 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

std::string U32ToUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

using Kind = MaskSlot::Kind;

// Splits "picture;flag;blank" at unescaped semicolons (at most two splits).
std::vector<std::u32string> splitFields(const std::u32string& m) {
    // Starts with one field, so the constructor can read f[0] even for an empty mask.
    std::vector<std::u32string> fields(1);
    for (std::size_t i = 0; i < m.size(); ++i) {
        // The backslash is copied along with its character, because the constructor interprets it
        // later; here it just keeps an escaped semicolon from splitting. Escapes count in the
        // picture alone: "\;0;0" splits into "\;0" and "0".
        if (m[i] == U'\\' && i + 1 < m.size() && fields.size() == 1) {
            fields.back() += m[i];
            fields.back() += m[++i];
        } else if (m[i] == U';' && fields.size() < 3) {
            fields.emplace_back();
        } else {
            fields.back() += m[i];
        }
    }
    return fields;
}

bool isLetter(char32_t c) { return QChar::isLetter(c); }
// ASCII digits only, whereas isLetter accepts letters of any script.
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

// For "!99/99/00;1;_" this sets leadingBlanks_ and builds eight slots, the last two being required
// digits. Exactly "0" in the second field switches keepLiterals_ off; any other text there
// switches it on. A missing field leaves the member's default.
EditMask::EditMask(std::string_view mask) : source_(mask) {
    const std::vector<std::u32string> f = splitFields(Utf8ToU32(mask));
    if (f.size() > 1) keepLiterals_ = f[1] != U"0";
    if (f.size() > 2 && !f[2].empty()) blank_ = f[2][0];
    MaskSlot::Case letterCase = MaskSlot::Case::Keep;
    const std::u32string& p = f[0];
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        MaskSlot s;
        // Each slot takes the case in force at its position, so > and < affect the slots after
        // them.
        s.letterCase = letterCase;
        switch (c) {
            case U'!':
                leadingBlanks_ = true;
                // In this switch, continue moves on to the next mask character without adding a
                // slot, while break leads to the push_back below. Directives must use continue, or
                // the edit text would gain a position.
                continue;
            case U'>':
                letterCase = MaskSlot::Case::Upper;
                continue;
            case U'<':
                // "<>" ends case conversion. It has to be recognised as a pair, or the > would
                // turn on upper case.
                if (i + 1 < p.size() && p[i + 1] == U'>') {
                    ++i;
                    letterCase = MaskSlot::Case::Keep;
                } else {
                    letterCase = MaskSlot::Case::Lower;
                }
                continue;
            case U'\\':
                // A backslash at the very end has nothing to escape and adds no slot.
                if (i + 1 >= p.size()) continue;
                s.literal = p[++i];
                break;
            case U'_':
                s.literal = U' ';
                break;
            case U'0':
                s.kind = Kind::Digit;
                s.required = true;
                break;
            case U'9':
                s.kind = Kind::Digit;
                break;
            case U'#':
                s.kind = Kind::DigitOrSign;
                break;
            case U'L':
                s.kind = Kind::Letter;
                s.required = true;
                break;
            case U'l':
                s.kind = Kind::Letter;
                break;
            case U'A':
                s.kind = Kind::LetterOrDigit;
                s.required = true;
                break;
            case U'a':
                s.kind = Kind::LetterOrDigit;
                break;
            case U'C':
                s.kind = Kind::AnyChar;
                s.required = true;
                break;
            case U'c':
                s.kind = Kind::AnyChar;
                break;
            default:
                s.literal = c;
                break;
        }
        slots_.push_back(s);
    }
}

// Returns the character as slot i would store it, with the slot's case applied, or 0 if it is
// refused. Literal slots and positions past the end refuse everything, so callers can use the
// result as a condition.
char32_t EditMask::fit(std::size_t i, char32_t c) const {
    if (i >= slots_.size()) return 0;
    const MaskSlot& s = slots_[i];
    bool ok = false;
    switch (s.kind) {
        case Kind::Literal:
            return 0;
        case Kind::Digit:
            ok = isDigit(c);
            break;
        case Kind::DigitOrSign:
            ok = isDigit(c) || c == U'+' || c == U'-';
            break;
        case Kind::Letter:
            ok = isLetter(c);
            break;
        case Kind::LetterOrDigit:
            ok = isLetter(c) || isDigit(c);
            break;
        case Kind::AnyChar:
            // The blank is refused even here, since textOf would read it back as an empty
            // position.
            ok = c >= 0x20 && c != blank_;
            break;
    }
    if (!ok) return 0;
    if (s.letterCase == MaskSlot::Case::Upper) return QChar::toUpper(c);
    if (s.letterCase == MaskSlot::Case::Lower) return QChar::toLower(c);
    return c;
}

// Blanks in the input slots and literals in place: "99/99" with blank '_' gives "__/__".
std::string EditMask::emptyEditText() const {
    std::u32string out;
    for (const MaskSlot& s : slots_) out += s.isInput() ? blank_ : s.literal;
    return U32ToUtf8(out);
}

std::string EditMask::editTextFor(std::string_view text) const {
    if (isEmpty()) return std::string(text);
    const std::u32string t = Utf8ToU32(text);
    std::u32string out;
    out.reserve(slots_.size());
    if (keepLiterals_) {
        // The value carries literals: walk both side by side so that "1/3/2026"
        // lines up with "99/99/9999" as "1 /3 /2026" instead of shifting.
        std::size_t j = 0;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const MaskSlot& s = slots_[i];
            if (!s.isInput()) {
                // A literal found in the value is consumed, a missing one is supplied, so "1231"
                // in "99/99" also becomes "12/31".
                if (j < t.size() && t[j] == s.literal) ++j;
                out += s.literal;
                continue;
            }
            if (j >= t.size()) {
                out += blank_;
                continue;
            }
            const char32_t c = t[j];
            if (c == U' ' || c == blank_) {
                out += blank_;
                ++j;
            } else if (char32_t f = fit(i, c)) {
                out += f;
                ++j;
            } else {
                // The character does not fit this slot. If it matches a literal further on, j
                // stays put so that the literal can consume it; otherwise it is skipped. The slot
                // is left blank either way: "1x23" in "999" gives "1_2".
                bool laterLiteral = false;
                for (std::size_t k = i + 1; k < slots_.size() && !laterLiteral; ++k)
                    laterLiteral = !slots_[k].isInput() && slots_[k].literal == c;
                out += blank_;
                if (!laterLiteral) ++j;  // a stray character is dropped
            }
        }
        return U32ToUtf8(out);
    }
    // The value holds the entered characters only.
    std::size_t inputs = 0;
    for (const MaskSlot& s : slots_) inputs += s.isInput();
    std::u32string chars = t.substr(0, inputs);
    // Padding in front aligns a short value to the right: "12" under "!9999;0;_" becomes two
    // spaces and "12", shown as "__12".
    if (leadingBlanks_ && chars.size() < inputs) chars.insert(0, inputs - chars.size(), U' ');
    std::size_t j = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const MaskSlot& s = slots_[i];
        if (!s.isInput()) {
            out += s.literal;
            continue;
        }
        const char32_t c = j < chars.size() ? chars[j++] : blank_;
        // A character that does not fit leaves its slot blank but still uses it up, so the ones
        // after it keep their positions.
        const char32_t f = (c == U' ' || c == blank_) ? 0 : fit(i, c);
        out += f ? f : blank_;
    }
    return U32ToUtf8(out);
}

std::string EditMask::textOf(std::string_view editText) const {
    if (isEmpty()) return std::string(editText);
    std::u32string e = Utf8ToU32(editText);
    // Pads or cuts the text to one character per slot, which makes e[i] valid in the loops below.
    e.resize(slots_.size(), blank_);
    std::u32string out;
    if (keepLiterals_) {
        // With literals kept, nothing is trimmed and blanks become spaces: "1_/3_" gives "1 /3 ".
        for (std::size_t i = 0; i < slots_.size(); ++i)
            out += slots_[i].isInput() ? (e[i] == blank_ ? U' ' : e[i]) : slots_[i].literal;
        return U32ToUtf8(out);
    }
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].isInput()) out += e[i] == blank_ ? U' ' : e[i];
    // Trims the side that editTextFor fills: the front with leadingBlanks_, otherwise the end.
    // Gaps inside remain, so "1_2_" gives "1 2". Text without any entry becomes empty in both
    // branches.
    if (leadingBlanks_) {
        std::size_t k = out.find_first_not_of(U' ');
        out.erase(0, k == std::u32string::npos ? out.size() : k);
    } else {
        std::size_t k = out.find_last_not_of(U' ');
        out.erase(k == std::u32string::npos ? 0 : k + 1);
    }
    return U32ToUtf8(out);
}

// Looks at required slots only; optional ones may stay blank.
bool EditMask::isComplete(std::string_view editText) const {
    std::u32string e = Utf8ToU32(editText);
    e.resize(slots_.size(), blank_);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].required && (e[i] == blank_ || e[i] == U' ')) return false;
    return true;
}

// Translates the slots into QLineEdit's mask language, where some characters mean something else:
// '!' ends case conversion there. ">LL<>0" with blank '_' becomes ">AA!9;_".
std::string EditMask::qtInputMask() const {
    if (isEmpty()) return {};
    static const std::u32string qtSpecial = U"AaNnXx90Dd#HhBb><!{}[]\\";
    std::u32string out;
    MaskSlot::Case current = MaskSlot::Case::Keep;
    for (const MaskSlot& s : slots_) {
        if (s.letterCase != current) {
            out += s.letterCase == MaskSlot::Case::Upper ? U'>' : s.letterCase == MaskSlot::Case::Lower ? U'<' : U'!';
            current = s.letterCase;
        }
        switch (s.kind) {
            case Kind::Literal:
                // A literal that Qt would read as a mask character has to be escaped, or it would
                // become an input position or a directive.
                if (qtSpecial.find(s.literal) != std::u32string::npos) out += U'\\';
                out += s.literal;
                break;
            case Kind::Digit:
                // Qt's digits are the reverse of this mask's: 9 requires a digit there and 0
                // allows one.
                out += s.required ? U'9' : U'0';
                break;
            case Kind::DigitOrSign:
                out += U'#';
                break;
            case Kind::Letter:
                out += s.required ? U'A' : U'a';
                break;
            case Kind::LetterOrDigit:
                out += s.required ? U'N' : U'n';
                break;
            case Kind::AnyChar:
                out += s.required ? U'X' : U'x';
                break;
        }
    }
    out += U';';
    out += blank_;
    return U32ToUtf8(out);
}

}  // namespace norvane
