#pragma once
// File version of a library or program of ours, read back from the file on disk
// (the ".note.norvane.version" section every built library carries).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "norvane/rtl/api.h"

namespace norvane {

// major, minor, release, build; empty when the file is missing, is not an ELF
// file, or carries no version.
NORVANE_RTL_API std::optional<std::array<std::uint16_t, 4>> FileVersion(const std::string& file);

// The first n parts joined by "." ("5.0" for n = 2); n = 0 or above 4 means all
// four. "" when the file has no version.
NORVANE_RTL_API std::string FileVersionText(const std::string& file, std::uint16_t n);

}  // namespace norvane
