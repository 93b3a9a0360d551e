// Tclmt_frm: what keeps a clerk's entries on the screen - saves and deletions
// that wait out another user's lock, closing only with the clerk's answer about
// a pending change, Escape that never closes, the terms box left with letters -
// and what tells the clerk how things stand: the marks on the boxes a new
// client must fill and the status bar after a save.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "clmt/clmt_dm.h"
#include "clmt/clmt_frm.h"
#include "clmt/field_checks.h"
#include "norvane/edit/data_source.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/form_helpers.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/GetRegIntl.h"
#include "norvane/frame/LockWait.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::clmt {

using norvane::db::DataSetState;
namespace frame = norvane::frame;
namespace ui = norvane::ui;

namespace {

bool Changing(DataSetState s) { return s == DataSetState::Insert || s == DataSetState::Edit; }

bool IsLockError(const norvane::EDBEngineError& e) { return e.last().code == norvane::dberr::kRecordLocked; }

// How long "Client … saved" stays in the status bar.
constexpr int kSavedShownMs = 8000;

}  // namespace

std::string Tclmt_frm::LineOrEmpty(int n) const {
    try {
        return Message(n);
    } catch (const norvane::EListError&) {
        return {};
    }
}

void Tclmt_frm::WaitOutLocks(const std::function<void()>& call) {
    frame::LockRetryPolicy policy;
    policy.language = frame::LinkSection().get().Language;
    policy.parent = this;
    policy.waitText = QString::fromStdString(LineOrEmpty(msg::kWaitingForClient));
    frame::WaitOutLocks(call, policy);
}

void Tclmt_frm::SaveWaitingOutLocks(const std::function<void()>& post) {
    auto& t = dm_.Table1;
    try {
        // Each attempt runs the whole save again: the checks are quick, and
        // the record may have changed in the meantime.
        WaitOutLocks([&] {
            if (Changing(t.State())) post();
        });
    } catch (const norvane::EDBEngineError& e) {
        if (!IsLockError(e)) throw;
        // The clerk stopped waiting: the write did not happen, the record is
        // still being added or changed, with every entry in its box.
        ShowMessage(msg::kSaveWaitStopped, Box::Information);
        throw norvane::EAbort();
    }
    if (t.State() == DataSetState::Browse && !t.IsEmpty()) ShowSaved(t.FieldByName("Cli_code").AsString());
}

void Tclmt_frm::DeleteWaitingOutLocks(const std::function<void()>& remove) {
    try {
        WaitOutLocks(remove);
    } catch (const norvane::EDBEngineError& e) {
        if (!IsLockError(e)) throw;
        // The deletion's transaction was started before the lock was met.
        if (!Changing(dm_.Table1.State()) && dm_.Database1.InTransaction()) dm_.Database1.Rollback();
        ShowMessage(msg::kDeleteWaitStopped, Box::Information);
        throw norvane::EAbort();
    }
}

void Tclmt_frm::ShowSaved(const std::string& code) {
    QLabel* panel = StatusBar1->PanelCount() > 1 ? StatusBar1->Panel(1) : nullptr;
    const std::string line = LineOrEmpty(msg::kClientSaved);
    if (!panel || line.empty()) return;
    if (statusText_.isNull()) statusText_ = panel->text();
    panel->setText(QString::fromStdString(line).arg(QString::fromStdString(code)));
    // The panel goes back to the host's text after a while (or at the next save).
    QTimer::singleShot(kSavedShownMs, panel, [this, panel, shown = panel->text()] {
        if (panel->text() != shown) return;
        panel->setText(statusText_);
        statusText_ = QString();
    });
}

void Tclmt_frm::MarkRequiredBoxes() {
    // A new client cannot be saved without a code, a known sales representative
    // and payment terms; the postal code too unless addresses are international.
    std::vector<QLabel*> required{Label1, Label12, Label18};
    const std::string intl = frame::ReadIntlSetting();
    if (intl == "N" || intl == "n") required.push_back(Label29);
    for (QLabel* l : required) {
        if (!l->text().endsWith(QStringLiteral(" *"))) l->setText(l->text() + QStringLiteral(" *"));
        l->setProperty("required", true);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    }
}

// ---- closing ---------------------------------------------------------------------

void Tclmt_frm::keyPressEvent(QKeyEvent* e) {
    if (norvane::TakeScreenClosingKeys(this, e)) return;
    QDialog::keyPressEvent(e);
}

void Tclmt_frm::closeEvent(QCloseEvent* e) {
    bool may = false;
    norvane::App().Guard([&] { may = MayClose(); });
    if (!may) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

bool Tclmt_frm::MayClose() {
    auto& t = dm_.Table1;
    if (!t.Active() || !Changing(t.State())) return true;
    if (frame::ClosingOnError(this)) return true;
    // What is still in a box counts as entered; text a field refuses keeps the
    // screen open on that box.
    DataSource1->UpdateRecord();
    if (!t.Modified()) {
        t.Cancel();
        return true;
    }
    const ui::Button answer = ui::MessageBox(this, QString::fromStdString(LineOrEmpty(msg::kSaveBeforeClosing)),
                                             QString::fromStdString(norvane::App().Title()), ui::Icon::Question,
                                             ui::Yes | ui::No | ui::Cancel, ui::Yes);
    if (answer == ui::Cancel) return false;
    if (answer == ui::No) {
        t.Cancel();
        return true;
    }
    // A save the checks refuse, or one the clerk stops waiting for, keeps the
    // screen open with the entries (the silent abort ends the close here).
    SaveWaitingOutLocks([&] { t.Post(); });
    return !Changing(t.State());
}

// ---- the terms box left with letters ---------------------------------------------

bool Tclmt_frm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == NorvaneDBEdit18 && e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            bool handled = false;
            norvane::App().Guard([&] { handled = TermsLeftWithLetters(); });
            if (handled) return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Letters in the terms box are no terms code: the box says so as it does for an
// unknown code, instead of failing on the number field. True when the focus
// stays in the box.
bool Tclmt_frm::TermsLeftWithLetters() {
    if (!Changing(dm_.Table1.State()) || !NorvaneDBEdit18->Modified()) return false;
    const std::string text = NorvaneDBEdit18->Text();
    if (text.empty() || WholeNumberOrZero(text) != 0 || text.find_first_not_of(" 0+-") == std::string::npos)
        return false;
    // On its way to the picker or the exit button the letters are dropped quietly.
    if (LeaveSkipped(static_cast<int>(CodedBox::Terms))) {
        NorvaneDBEdit18->Reset();
        return false;
    }
    ShowMessage(msg::kTermsNotFound, Box::Information);
    Refocus(NorvaneDBEdit18);
    NorvaneDBEdit18->selectAll();
    return true;
}

}  // namespace norvane::clmt
