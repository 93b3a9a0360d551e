// The one export of the client maintenance module.
#include <QDialog>

#include <cstdint>

#include "clmt/clmt_dm.h"
#include "clmt/clmt_frm.h"
#include "clmt/module_state.h"
#include "norvane/frame/ModuleEntry.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/rtl/link_section.h"

namespace {

// The module's objects for the length of one call.
norvane::clmt::Tclmt_dm* clmt_dm = nullptr;
norvane::clmt::Tclmt_frm* clmt_frm = nullptr;

}  // namespace

// Fills a ModuleEntry with callbacks and hands it to RunModuleEntry; the callbacks share the two
// pointers above, so they depend on the order they are called in.
extern "C" __attribute__((visibility("default"))) std::int32_t ShowDllForm(norvane::TLinkSection link) {
    using namespace norvane::frame;
    ModuleEntry entry;
    entry.createDataModule = [] {
        clmt_dm = new norvane::clmt::Tclmt_dm;
        return Own(clmt_dm, [] { clmt_dm = nullptr; });
    };
    entry.createScreen = [](QWidget* parent) -> QDialog* {
        // Dereferences clmt_dm, so createDataModule must have run first; the screen keeps the
        // reference, so the data module must outlive it.
        clmt_frm = new norvane::clmt::Tclmt_frm(*clmt_dm, parent);
        return clmt_frm;
    };
    entry.freeScreen = [](QDialog* screen) {
        delete screen;
        // Cleared only after the delete, so the pointer is still set while the screen's destructor
        // runs.
        clmt_frm = nullptr;
    };
    entry.createErrorForm = [] {
        norvane::clmt::ErrorForm() = new TErrorForm;
        return Own(norvane::clmt::ErrorForm(), [] { norvane::clmt::ErrorForm() = nullptr; });
    };
    entry.screenHandler = [](QDialog& screen) -> norvane::ExceptionHandler {
        // Valid only for the dialog createScreen made.
        auto* frm = static_cast<norvane::clmt::Tclmt_frm*>(&screen);
        return [frm](std::exception_ptr e) { frm->OnAppException(e); };
    };
    // Reads clmt_dm when called, not when assigned, so the data module must exist by then.
    entry.dateTables = [] { return std::vector<norvane::db::Table*>{&clmt_dm->Table1}; };
    return RunModuleEntry(link, entry);
}
