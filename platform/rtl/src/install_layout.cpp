#include "norvane/rtl/install_layout.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "norvane/rtl/settings.h"

// The path from the installed library folder to the shared files folder, set by
// the build from the install layout (relative, so the installation can move).
#ifndef NORVANE_LIBDIR_TO_SHARE
#define NORVANE_LIBDIR_TO_SHARE "../../share/norvane"
#endif

namespace norvane {
namespace fs = std::filesystem;

std::string LibraryDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryDir), &info) == 0 || !info.dli_fname) return RunningProgramDir();
    std::error_code ec;
    fs::path file = fs::canonical(info.dli_fname, ec);
    if (ec) return RunningProgramDir();
    return file.parent_path().string();
}

std::string SharedFilesDir() {
    if (const char* env = std::getenv(kResourcesEnv); env && *env) return env;
    const fs::path lib = LibraryDir();
    const fs::path exe = RunningProgramDir();
    // Installed beside the libraries first; the build tree keeps its libraries
    // beside the programs, with share/ next to that folder.
    for (const fs::path& candidate :
         {lib / NORVANE_LIBDIR_TO_SHARE, lib / "../share/norvane", exe / "../share/norvane"}) {
        std::error_code ec;
        if (fs::is_directory(candidate / "languages", ec)) return candidate.lexically_normal().string();
    }
    return {};
}

}  // namespace norvane
