// The CSV reader takes files from spreadsheets and other systems: any byte
// sequence must end in records or an ImportError, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "norvane/admin/csv_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto records = norvane::admin::ParseCsv(text);
        for (const auto& r : records)
            for (const auto& cell : r.cells) (void)norvane::admin::CsvCell(cell);
    } catch (const norvane::admin::ImportError&) {}
    return 0;
}
