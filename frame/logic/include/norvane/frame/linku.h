#pragma once
// The module's copy of the host's link record, and the rules that read it:
// the fallback company when the host names none, and the help file name.
//
// Module-wide: this lives in the frame static library that each module library
// links on its own, so clmt and sttm each keep their own copy, released when the
// module library is unloaded.
#include <string>

#include "norvane/rtl/link_section.h"
#include "norvane/rtl/paths.h"
#include "norvane/rtl/settings.h"

namespace norvane::frame {

// The module's LinkSection (replaced on every entry of the module).
LinkSectionCopy& LinkSection();

// Backslashes become "/": paths in the host's texts may come from the old world.
using norvane::ToForwardSlashes;

// When CompanyCode is empty: CompanyCode := "1", DataRoot := the installation's
// DataRoot, ProgramDir := its ProgramDir, whatever the host gave for the two
// folders. Both overloads leave a record that names a company as it is; the
// first opens the settings store only when it needs it (ESettingsError when it
// cannot).
void ApplyCompanyDefaults(LinkSectionCopy& link);
void ApplyCompanyDefaults(LinkSectionCopy& link, const SettingsStore& settings);

// ProgramDir + "/Help", + LanguageSuffix (all of it) when Language is not 1.
std::string HelpFileName(const TLinkSection& link);
// Makes HelpFileName(link) the application's help file.
void SetHelpFile(const TLinkSection& link);

}  // namespace norvane::frame
