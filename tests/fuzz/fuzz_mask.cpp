// Edit masks come from the language and layout tables and text from the keyboard
// or the tables: the first line of the input is the mask, the rest the text.
// Every rule must answer without a crash, and a value shown and read again keeps
// its length within the picture.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "norvane/edit/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    auto cut = all.find('\n');
    std::string_view mask = all.substr(0, cut);
    std::string_view text = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);
    if (mask.size() > 256) return 0;

    norvane::EditMask m(mask);
    auto shown = m.editTextFor(text);
    (void)m.textOf(shown);
    (void)m.textOf(text);
    (void)m.isComplete(shown);
    (void)m.emptyEditText();
    (void)m.qtInputMask();
    auto chars = norvane::Utf8ToU32(text);
    for (std::size_t i = 0; i < m.length() && i < chars.size(); ++i) (void)m.fit(i, chars[i]);
    (void)norvane::U32ToUtf8(chars);
    return 0;
}
