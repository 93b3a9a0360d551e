#pragma once
#include <string>

namespace norvane::frame {

// The "Intl" setting as it stands (default "N", also when the store cannot be
// opened). Exactly "Y" or "y" selects the international wording.
std::string ReadIntlSetting();

}  // namespace norvane::frame
