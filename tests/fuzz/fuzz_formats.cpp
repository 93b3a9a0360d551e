// Dates and amounts typed by clerks or read from files: the first byte picks
// the date format and currency layout, the rest is the text. Whatever parses
// must format again without a crash, and an amount read back from its own text
// must be the same amount.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norvane/rtl/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::array<const char*, 6> dateFormats{"DD/MM/YYYY", "MM/DD/YY",    "YYYY-MM-DD",
                                                        "d/m/yy",     "dd-mmm-yyyy", "mmmm d, yyyy"};
    norvane::FormatSettings f;
    f.ShortDateFormat = dateFormats[data[0] % dateFormats.size()];
    f.CurrencyFormat = (data[0] >> 3) % 4;
    f.NegCurrFormat = (data[0] >> 1) % 16;
    norvane::SetFormatNames(f, data[0] & 0x80);
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (auto d = norvane::TryStrToDate(text, f.ShortDateFormat, f)) (void)norvane::DateToStr(*d, f);
    if (auto c = norvane::TryStrToCurr(text, f)) {
        auto again = norvane::TryStrToCurr(norvane::CurrToStr(*c, f), f);
        if (!again || *again != *c) std::abort();
        (void)norvane::CurrToStrF(*c, -1, f);
        (void)norvane::FormatCurr("#,##0.00;(#,##0.00);-", *c, f);
    }
    (void)norvane::TryStrToFloat(text, f);
    return 0;
}
