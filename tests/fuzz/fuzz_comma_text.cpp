// Layout rows hold comma-text written by hand in the company's tables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sttm/comma_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)norvane::sttm::SplitCommaText(text);
    return 0;
}
