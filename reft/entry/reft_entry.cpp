// The one export of the reference tables module.
#include <QDialog>

#include <cstdint>

#include "norvane/frame/ModuleEntry.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/rtl/link_section.h"
#include "reft/module_state.h"
#include "reft/reft_dm.h"
#include "reft/reft_frm.h"

namespace {

// The module's objects for the length of one call.
norvane::reft::Treft_dm* reft_dm = nullptr;

}  // namespace

// Fills a set of callbacks and hands them to RunModuleEntry, whose result is returned; the
// module's objects are created only when a callback runs.
extern "C" __attribute__((visibility("default"))) std::int32_t ShowDllForm(norvane::TLinkSection link) {
    using namespace norvane::frame;
    ModuleEntry entry;
    entry.createDataModule = [] {
        reft_dm = new norvane::reft::Treft_dm;
        return Own(reft_dm, [] { reft_dm = nullptr; });
    };
    // Dereferences reft_dm, so createDataModule has to run first and its object must still exist.
    entry.createScreen = [](QWidget* parent) -> QDialog* { return new norvane::reft::Treft_frm(*reft_dm, parent); };
    entry.createErrorForm = [] {
        norvane::reft::ErrorForm() = new TErrorForm;
        return Own(norvane::reft::ErrorForm(), [] { norvane::reft::ErrorForm() = nullptr; });
    };
    entry.screenHandler = [](QDialog& screen) -> norvane::ExceptionHandler {
        // The cast holds because createScreen makes a Treft_frm; another screen class there needs
        // a change here too. The handler keeps the bare pointer, so it must not be called once the
        // screen is gone.
        auto* frm = static_cast<norvane::reft::Treft_frm*>(&screen);
        return [frm](std::exception_ptr e) { frm->OnAppException(e); };
    };
    entry.dateTables = [] { return std::vector<norvane::db::Table*>{}; };
    return RunModuleEntry(link, entry);
}
