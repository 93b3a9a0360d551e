#pragma once
// Loads a module library from the program directory and enters it through its
// one export, ShowDllForm, with the host's link record passed by value.
#include <cstdint>
#include <map>
#include <string>

#include "norvane/rtl/link_section.h"

namespace norvane::host {

// The file of module `name` ("clmt", "sttm") in `programDir`: programDir/lib<name>.so.
std::string ModuleFile(const std::string& programDir, const std::string& name);

class ModuleLoader {
public:
    ModuleLoader() = default;
    // Libraries stay loaded for the life of the process: a module's Qt objects
    // and static data must not vanish under the running application.
    ~ModuleLoader() = default;
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Loads the module (once per file) and calls ShowDllForm(link). Throws
    // norvane::Exception naming the file when it cannot be loaded or has no
    // ShowDllForm; an exception raised by the module leaves this call as it is.
    // The application's exception handler is the caller's again afterwards,
    // whatever the module did to it.
    std::int32_t Show(const std::string& file, const TLinkSection& link);

private:
    void* Load(const std::string& file);
    std::map<std::string, void*> loaded_;
};

}  // namespace norvane::host
