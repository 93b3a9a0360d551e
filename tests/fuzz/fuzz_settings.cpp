// The settings file is edited by hand: any text must give a store whose reads
// answer (or their defaults), never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "norvane/rtl/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto store = norvane::SettingsStore::FromText(text);
    (void)store.ReadString("Email Host", "");
    (void)store.ReadInteger("DateFmt", 0);
    (void)store.ReadBool("Intl", false);
    (void)store.Value("Settings", "CurrSmbl");
    return 0;
}
