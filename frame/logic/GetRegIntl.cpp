/*
 * Reads one setting and answers "N" when it is absent or the settings raise ESettingsError.
 */
#include "norvane/frame/GetRegIntl.h"

#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/settings.h"

namespace norvane::frame {

std::string ReadIntlSetting() {
    try {
        return SettingsStore::Open().ReadString(setting::kIntl, "N");
    } catch (const ESettingsError&) {
        return "N";
    }
}

}  // namespace norvane::frame
