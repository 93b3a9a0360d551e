#include "sttm/document_names.h"

namespace norvane::sttm {

namespace {

// Length of the valid UTF-8 sequence starting at s[i] (0 when the byte starts
// none): such sequences are letters of the code and stay as they are.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (i + extra >= s.size()) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    }
    return extra + 1;
}

bool Forbidden(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string StatementDocumentName(std::string_view code) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string name = "stmt", suffix;
    bool replaced = false, tilde = false;
    for (std::size_t i = 0; i < code.size();) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (c >= 0x80) {
            if (std::size_t n = Utf8SequenceLength(code, i)) {
                name.append(code.substr(i, n));
                i += n;
                continue;
            }
        }
        const bool bad = c >= 0x80 || Forbidden(c);
        tilde = tilde || c == '~';
        if (bad || c == '_') {
            // Every "_" of the name is listed once anything is, so that the
            // suffix says which were underscores and which were replaced.
            replaced = replaced || bad;
            name += '_';
            suffix += kHex[c >> 4];
            suffix += kHex[c & 0xF];
        } else {
            name += static_cast<char>(c);
        }
        ++i;
    }
    if (replaced || tilde) name += "~" + suffix;
    return name;
}

}  // namespace norvane::sttm
