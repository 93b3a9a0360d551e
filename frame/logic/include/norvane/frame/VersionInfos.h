#pragma once
// Version of the module library itself (not of the host program), and the texts
// the status bar of a main screen appends to its designed panel texts.
#include <array>
#include <string>

#include "norvane/rtl/link_section.h"

namespace norvane::frame {

// Full path of the library (or program) this frame is linked into.
std::string ModuleFileName();
// FileVersionText of that file with 4 parts; "" when it carries no version.
std::string ModuleVersion();

// Panel texts added after the designed ones: CompanyCode + "-" + CompanyName,
// StatusText, ModuleVersion().
std::array<std::string, 3> StatusBarAdditions(const TLinkSection& link);

}  // namespace norvane::frame
