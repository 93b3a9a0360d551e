// Fuzz entry for the Paradox table reader: any bytes, as a table and its memo
// file, end in records or in a ParadoxError, never in a crash or a hang.
// The first input byte says how much of the rest is the memo file.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "norvane/admin/paradox_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t rest = size - 1;
    const std::size_t memoSize = rest * data[0] / 255;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), rest);
    const std::string_view table = bytes.substr(0, rest - memoSize);
    const std::string_view memo = bytes.substr(rest - memoSize);
    try {
        norvane::admin::ParadoxTable t("fuzz.DB", norvane::admin::BufferSource(table),
                                       memo.empty() ? nullptr : norvane::admin::BufferSource(memo), "fuzz.MB");
        std::vector<norvane::admin::ParadoxValue> values;
        while (t.Next(values)) {
        }
    } catch (const norvane::admin::ParadoxError&) {
    }
    return 0;
}
