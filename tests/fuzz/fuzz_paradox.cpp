// Fuzz entry for the Paradox table reader: any bytes, as a table and its memo
// file, end in records or in a ParadoxError, never in a crash or a hang.
// The first two bytes (little-endian) give the length of the memo file, which
// ends the input; the table is what lies between.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "norvane/admin/paradox_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t memoSize = std::min<std::size_t>(rest.size(), data[0] | data[1] << 8);
    const std::string_view table = rest.substr(0, rest.size() - memoSize);
    const std::string_view memo = rest.substr(rest.size() - memoSize);
    try {
        norvane::admin::ParadoxTable t("fuzz.DB", norvane::admin::BufferSource(table),
                                       memo.empty() ? nullptr : norvane::admin::BufferSource(memo), "fuzz.MB");
        std::vector<norvane::admin::ParadoxValue> values;
        while (t.Next(values)) {}
    } catch (const norvane::admin::ParadoxError&) {}
    return 0;
}
