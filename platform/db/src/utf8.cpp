/*
 * Counts and cuts UTF-8 text by code points, not bytes: a byte of the form 10xxxxxx continues a
 * character, any other starts one.
 */
#include <string>

#include "norvane/db/field.h"

namespace norvane::db {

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
            // Stopping at the next lead byte keeps multi-byte sequences whole.
            if (n == chars) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

}  // namespace norvane::db
