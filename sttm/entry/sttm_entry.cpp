// The one export of the account statements module.
#include <QDialog>

#include "norvane/frame/ModuleEntry.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/rtl/link_section.h"
#include "sendmail_u.h"
#include "sendmaildlg_u.h"
#include "sttm_dm_u.h"
#include "sttm_frm_u.h"
#include "sttm_globals.h"

namespace norvane::sttm {

// These four start null, are set by the factories in ShowDllForm and go back to null on release,
// so a non-null value means the object exists.
Tsttm_frm* sttm_frm = nullptr;
Tsttm_dm* sttm_dm = nullptr;
Tsendmail_frm* sendmail_frm = nullptr;
TSendMailDlg* SendMailDlg = nullptr;

namespace {
frame::TErrorForm* ErrorForm = nullptr;
}

}  // namespace norvane::sttm

// Nothing is built while the entry is filled in: the lambdas only tell RunModuleEntry how to make
// and free each object, and they capture no locals, since they work through the globals above.
extern "C" __attribute__((visibility("default"))) std::int32_t ShowDllForm(norvane::TLinkSection link) {
    using namespace norvane;
    using namespace norvane::sttm;
    using frame::Own;
    frame::ModuleEntry entry;
    entry.createDataModule = [] {
        sttm_dm = new Tsttm_dm;
        return Own(sttm_dm, [] { sttm_dm = nullptr; });
    };
    entry.createScreen = [](QWidget* parent) -> QDialog* {
        sttm_frm = new Tsttm_frm(parent);
        return sttm_frm;
    };
    entry.freeScreen = [](QDialog* screen) {
        // The global is cleared after the delete, so it still points at the form while the form's
        // destructor runs.
        delete screen;
        sttm_frm = nullptr;
    };
    entry.createOptional = {
        [] {
            sendmail_frm = new Tsendmail_frm;
            return Own(sendmail_frm, [] { sendmail_frm = nullptr; });
        },
        [] {
            SendMailDlg = new TSendMailDlg;
            return Own(SendMailDlg, [] { SendMailDlg = nullptr; });
        },
    };
    entry.createErrorForm = [] {
        ErrorForm = new frame::TErrorForm;
        return Own(ErrorForm, [] { ErrorForm = nullptr; });
    };
    entry.screenHandler = [](QDialog& screen) -> ExceptionHandler {
        // The unchecked cast holds because createScreen makes nothing but a Tsttm_frm.
        auto* form = static_cast<Tsttm_frm*>(&screen);
        // Captures the raw form pointer, so the handler must not be called after freeScreen.
        return [form](std::exception_ptr e) {
            if (ErrorForm) frame::OnAppException(e, *ErrorForm, form, form->keyPreview());
        };
    };
    // Dereferences sttm_dm, so createDataModule must have run first; the returned pointers last
    // only as long as the data module.
    entry.dateTables = [] { return std::vector<db::Table*>{&sttm_dm->Table1, &sttm_dm->Table2}; };
    entry.setDateEditMasks = true;
    return frame::RunModuleEntry(link, entry);
}
