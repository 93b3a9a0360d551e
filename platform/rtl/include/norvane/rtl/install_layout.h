#pragma once
// Where an installation's own files lie, found at run time from the place of the
// shared runtime library, so that a moved or packaged installation finds its
// files without a compiled-in folder or LD_LIBRARY_PATH.
//
// Installed:   <prefix>/bin/norvane*, <prefix>/lib/norvane/lib*.so (with the help
//              pages), <prefix>/share/norvane/{languages,help,...}.
// Build tree:  <build>/bin/ holds programs and libraries, <build>/share/norvane/
//              the shared files.
#include <string>

#include "norvane/rtl/api.h"

namespace norvane {

// Environment variable naming the folder of the shared files, for a layout of
// one's own.
inline constexpr const char* kResourcesEnv = "NORVANE_RESOURCES";

// Folder that holds libnorvane_rtl.so, and with it the module and picker
// libraries and the help pages: the default program folder. No trailing "/".
NORVANE_RTL_API std::string LibraryDir();

// Folder of the installation's architecture-independent files (language
// sources, help pages, examples): $NORVANE_RESOURCES when set and not empty,
// else the first of share/norvane beside the libraries or beside the programs
// that holds a "languages" folder. Empty when there is none.
NORVANE_RTL_API std::string SharedFilesDir();

}  // namespace norvane
