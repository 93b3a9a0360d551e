#include "clmt/pickers.h"

#include <dlfcn.h>

#include <string>

#include "clmt/module_state.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/string_pool.h"

namespace norvane::clmt {

namespace {

// The folder of this module, where the picker libraries lie.
std::string ModuleFolder() {
    Dl_info self{};
    std::string dir;
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &self) && self.dli_fname) {
        dir = self.dli_fname;
        dir = dir.substr(0, dir.find_last_of('/') + 1);
    }
    return dir;
}

// A picker that cannot be reached is a fault of the installation, not of the
// clerk's work: the error dialog names the library and why, and the action
// that wanted the picker ends without a further word.
[[noreturn]] void PickerMissing(const std::string& english, const std::string& french, const char* why) {
    const bool en = norvane::frame::LinkSection().get().Language == 1;
    std::string text = en ? english : french;
    if (why && *why) text += std::string("\n") + why;
    norvane::frame::TErrorForm* errors = ErrorForm();
    if (!errors) throw norvane::Exception(text);
    errors->ShowError("xxxxx", "xxxxx", text);
    throw norvane::EAbort();
}

// The picker libraries are found in `folder` (empty: beside this module, then
// by the loader's search). They stay loaded for the life of the process.
void* PickerSymbol(const std::string& folder, const char* library, const char* symbol) {
    const std::string name = std::string("lib") + library + ".so";
    const std::string path = (folder.empty() ? ModuleFolder() : folder + "/") + name;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && folder.empty()) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        PickerMissing("The list module " + path + " cannot be loaded.",
                      "Le module de liste " + path + " ne peut pas être chargé.", dlerror());
    void* fn = dlsym(handle, symbol);
    if (!fn)
        PickerMissing("The list module " + path + " has no " + symbol + ".",
                      "Le module de liste " + path + " n'a pas de " + symbol + ".", nullptr);
    return fn;
}

using TextPicker = norvane::StrHandle (*)(norvane::TLinkSection);
using NumberPicker = std::int32_t (*)(norvane::TLinkSection);
using PlainCall = void (*)(norvane::TLinkSection);

std::function<std::string(norvane::TLinkSection)> Text(const std::string& folder, const char* lib, const char* sym) {
    return [folder, lib, sym](norvane::TLinkSection link) {
        auto fn = reinterpret_cast<TextPicker>(PickerSymbol(folder, lib, sym));
        // The returned string is ours to release.
        return norvane::PooledString::Adopt(fn(link)).str();
    };
}

std::function<std::int32_t(norvane::TLinkSection)> Number(const std::string& folder, const char* lib, const char* sym) {
    return [folder, lib, sym](norvane::TLinkSection link) {
        return reinterpret_cast<NumberPicker>(PickerSymbol(folder, lib, sym))(link);
    };
}

}  // namespace

PickerCalls SuitePickers(const std::string& folder) {
    PickerCalls p;
    p.SelCustomer = Text(folder, "selcust", "SelCustomer");
    p.SelZone = Text(folder, "selzone", "SelZone");
    p.SelPayCond = Number(folder, "selpayt", "SelPayCond");
    p.SelRep = Text(folder, "selrep", "SelRep");
    p.SelLedger = Number(folder, "selledger", "SelLedger");
    p.HopList = [folder](norvane::TLinkSection link) {
        reinterpret_cast<PlainCall>(PickerSymbol(folder, "hoplist", "HopList"))(link);
    };
    return p;
}

}  // namespace norvane::clmt
