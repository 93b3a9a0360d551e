#include "clmt/pickers.h"

#include <dlfcn.h>

#include <string>

#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/string_pool.h"

namespace clmt {

namespace {

// The picker libraries lie beside this module in the program directory. They
// are found by name when first used and stay loaded for the life of the process.
void* PickerSymbol(const char* library, const char* symbol)
{
    Dl_info self{};
    std::string dir;
    if (dladdr(reinterpret_cast<void*>(&PickerSymbol), &self) && self.dli_fname) {
        dir = self.dli_fname;
        dir = dir.substr(0, dir.find_last_of('/') + 1);
    }
    const std::string name = std::string("lib") + library + ".so";
    void* handle = dlopen((dir + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw norvane::Exception("The list module " + name + " cannot be loaded.");
    void* fn = dlsym(handle, symbol);
    if (!fn) throw norvane::Exception("The list module " + name + " has no " + symbol + ".");
    return fn;
}

using TextPicker = norvane::StrHandle (*)(norvane::TLinkSection);
using NumberPicker = std::int32_t (*)(norvane::TLinkSection);
using PlainCall = void (*)(norvane::TLinkSection);

std::function<std::string(norvane::TLinkSection)> Text(const char* lib, const char* sym)
{
    return [lib, sym](norvane::TLinkSection link) {
        auto fn = reinterpret_cast<TextPicker>(PickerSymbol(lib, sym));
        // The returned string is ours to release.
        return norvane::PooledString::Adopt(fn(link)).str();
    };
}

std::function<std::int32_t(norvane::TLinkSection)> Number(const char* lib, const char* sym)
{
    return [lib, sym](norvane::TLinkSection link) {
        return reinterpret_cast<NumberPicker>(PickerSymbol(lib, sym))(link);
    };
}

}  // namespace

PickerCalls SuitePickers()
{
    PickerCalls p;
    p.SelCustomer = Text("selcust", "SelCustomer");
    p.SelZone = Text("selzone", "SelZone");
    p.SelPayCond = Number("selpayt", "SelPayCond");
    p.SelRep = Text("selrep", "SelRep");
    p.SelLedger = Number("selledger", "SelLedger");
    p.HopList = [](norvane::TLinkSection link) {
        reinterpret_cast<PlainCall>(PickerSymbol("hoplist", "HopList"))(link);
    };
    return p;
}

}  // namespace clmt
