/*
 * Splits text into items in one left-to-right pass, stopping at the end or at a NUL outside
 * quotes.
 */
#include "sttm/comma_text.h"

namespace norvane::sttm {
namespace {

// The unsigned cast keeps bytes from 0x80 up from passing as blanks where char is signed.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(text[i])) ++i;
    };
    skipBlanks();
    while (i < n && text[i] != '\0') {
        std::string item;
        if (text[i] == '"') {
            ++i;
            // An unclosed quote takes the rest of the text.
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && !IsBlank(text[i]) && text[i] != '\0') item += text[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        // One comma is consumed per item, so "a,,b" gives a, an empty item and b, while "a," gives
        // only a.
        if (i < n && text[i] == ',') {
            ++i;
            skipBlanks();
        }
    }
    return items;
}

}  // namespace norvane::sttm
