#include "norvane/host/module_loader.h"

#include <dlfcn.h>

#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::host {

std::string ModuleFile(const std::string& programDir, const std::string& name) {
    std::string dir = programDir.empty() ? std::string(".") : programDir;
    if (dir.back() != '/') dir += '/';
    return dir + "lib" + name + ".so";
}

void* ModuleLoader::Load(const std::string& file) {
    auto it = loaded_.find(file);
    if (it != loaded_.end()) return it->second;
    // A bare name would make dlopen search the library path: always a path.
    std::string path = file.find('/') == std::string::npos ? "./" + file : file;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* err = dlerror();
        throw Exception("Cannot load the module " + file + (err ? std::string(": ") + err : std::string()));
    }
    loaded_[file] = h;
    return h;
}

std::int32_t ModuleLoader::Show(const std::string& file, const TLinkSection& link) {
    using ShowDllFormFn = std::int32_t (*)(TLinkSection);
    void* h = Load(file);
    dlerror();
    auto fn = reinterpret_cast<ShowDllFormFn>(dlsym(h, "ShowDllForm"));
    if (!fn) throw Exception("The module " + file + " has no ShowDllForm entry");
    HandlerRestorer restore(App().OnException());
    return fn(link);  // by value: the module gets its own copy of the record
}

}  // namespace norvane::host
