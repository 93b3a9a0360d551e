#include "norvane/frame/VersionInfos.h"

#include <dlfcn.h>

#include <filesystem>

#include "norvane/rtl/version.h"

namespace norvane::frame {

std::string ModuleFileName() {
    // The frame is linked statically into each module, so the object that holds
    // this very function is the module's own file.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    auto path = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) path = std::filesystem::read_symlink("/proc/self/exe", ec);  // the main program
    return ec ? std::string(info.dli_fname) : path.string();
}

std::string ModuleVersion() {
    std::string file = ModuleFileName();
    return file.empty() ? std::string() : FileVersionText(file, 4);
}

std::array<std::string, 3> StatusBarAdditions(const TLinkSection& link) {
    return {LinkStr(link.CompanyCode) + "-" + LinkStr(link.CompanyName), LinkStr(link.StatusText), ModuleVersion()};
}

}  // namespace norvane::frame
