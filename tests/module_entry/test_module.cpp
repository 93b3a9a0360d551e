// A module library with one small screen, entered through the frame's entry
// helper. Besides ShowDllForm it exports TestModuleLog / TestModuleSetFailure so
// that a test can see the order of the steps and make one of them fail.
#include <QDialog>
#include <QLineEdit>
#include <QShowEvent>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "norvane/edit/mask_edit.h"
#include "norvane/frame/ModuleEntry.h"
#include "norvane/frame/VersionInfos.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/exceptions.h"

// C linkage keeps the name unmangled so that dlsym finds it; default visibility exports it even in
// a build that hides symbols.
#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
int g_failAt = 0;  // 1 data module, 2 optional form, 3 error form

void Log(const std::string& s) { g_log += s + ";"; }

// The throw comes before the log entry, and a destructor does not run for an object whose
// constructor threw, so a failed step leaves neither entry. The two forms below work alike.
struct DataModule {
    DataModule() {
        if (g_failAt == 1) throw std::runtime_error("data module cannot be built");
        Log("dm");
    }
    ~DataModule() { Log("~dm"); }
};

struct ErrorForm {
    ErrorForm() {
        if (g_failAt == 3) throw std::runtime_error("error form cannot be built");
        Log("err");
    }
    ~ErrorForm() { Log("~err"); }
};

struct MailForm {
    MailForm() {
        if (g_failAt == 2) throw std::runtime_error("no mail");
        Log("mail");
    }
    ~MailForm() { Log("~mail"); }
};

class Screen : public QDialog {
public:
    explicit Screen(QWidget* parent) : QDialog(parent) {
        setObjectName("test_frm");
        dateBox_ = new norvane::TNorvaneMaskEdit(this);
        dateBox_->SetEditMask("99/99/9999");
        timeBox_ = new norvane::TNorvaneMaskEdit(this);
        // This mask is expected to survive setDateEditMasks, while the date box's 99/99/9999
        // becomes !9999-99-99 under the test's yyyy-mm-dd format.
        timeBox_->SetEditMask("!90:00;1;_");
        Log("screen");
    }
    ~Screen() override { Log("~screen"); }

    void OnAppException(std::exception_ptr e) {
        Log("handler:" + norvane::ExceptionMessage(e));
        // Ends the dialog's modal loop, so control goes back to the entry helper.
        reject();
    }

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // Spontaneous show events come from the window system, for example when a minimised window
        // is restored, and would log the state again.
        if (e->spontaneous()) return;
        Log("shown company=" + norvane::frame::LinkSection().str(&norvane::TLinkSection::CompanyCode));
        Log("masks=" + dateBox_->EditMask() + "|" + timeBox_->EditMask());
        Log("version=" + norvane::frame::ModuleVersion());
    }

private:
    norvane::TNorvaneMaskEdit* dateBox_;
    norvane::TNorvaneMaskEdit* timeBox_;
};

}  // namespace

TEST_MODULE_EXPORT std::int32_t ShowDllForm(norvane::TLinkSection link) {
    using namespace norvane::frame;
    // The order of these assignments is not the order of the steps: the expected log has data
    // module, screen, optional form, error form.
    ModuleEntry e;
    e.createDataModule = [] { return Own(new DataModule); };
    e.createScreen = [](QWidget* parent) { return new Screen(parent); };
    e.createOptional = {[] { return Own(new MailForm); }};
    e.createErrorForm = [] { return Own(new ErrorForm); };
    e.screenHandler = [](QDialog& s) {
        // The cast holds because createScreen makes only Screen objects. The handler keeps a bare
        // pointer, so it must not be called once the screen is gone.
        return [screen = static_cast<Screen*>(&s)](std::exception_ptr ex) { screen->OnAppException(ex); };
    };
    e.setDateEditMasks = true;
    return RunModuleEntry(link, e);
}

// The pointer leads into g_log, so copy the text before another entry or a reset changes it.
TEST_MODULE_EXPORT const char* TestModuleLog() { return g_log.c_str(); }

TEST_MODULE_EXPORT void TestModuleSetFailure(int step) {
    g_failAt = step;
    g_log.clear();
}
