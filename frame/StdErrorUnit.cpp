/*
 * Decides what the user sees of an exception and what then happens to the screen. One dialog is
 * refilled for each error, laid out with category and code or with the message alone.
 * OnAppException shows it, and closes the screen after an engine error. RunWithLockRetry passes
 * failures of a database call to HandleDbError, which returns for a lock, so the call is made
 * again, and otherwise shows the dialog and raises an empty exception that OnAppException passes
 * over in silence.
 */
#include "norvane/frame/StdErrorUnit.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>

#include "norvane/edit/form_helpers.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::frame {

bool& ExceptionSeen() {
    static bool seen = false;
    return seen;
}

namespace {

QLabel* staticText(QWidget* parent, const char* name, const QString& text, QRect geometry, bool sunken = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    if (sunken) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return l;
}

// An exception_ptr can only be examined by rethrowing it, so the type test is a catch clause. The
// pointer must not be empty, since rethrowing an empty one is undefined.
const EDBEngineError* engineError(std::exception_ptr e, std::exception_ptr& keep) {
    keep = e;
    try {
        std::rethrow_exception(e);
    } catch (const EDBEngineError& err) {
        return &err;  // lives as long as the exception object `keep` holds
    } catch (...) {
        return nullptr;
    }
}

// The silent abort, and the empty exception raised after a message was
// already shown, end an action without a word.
bool IsSilent(std::exception_ptr e) {
    // An abort is silent whatever its message, so it is caught ahead of the test for an empty one.
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return true;
    } catch (const std::exception& ex) {
        return ex.what()[0] == '\0';
    } catch (...) {
        return false;
    }
}

}  // namespace

// Places the controls at fixed coordinates, hence the fixed size. The fixed English texts set here
// last only until applyTexts replaces them before a showing.
TErrorForm::TErrorForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ErrorForm"));
    setWindowTitle(QStringLiteral("Error"));
    setFixedSize(418, 205);
    StaticText1 = staticText(this, "StaticText1", QStringLiteral("ERROR"), {16, 10, 200, 20});
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);
    StaticText6 = staticText(this, "StaticText6", QStringLiteral("Application must be closed."), {16, 32, 390, 24});
    QFont larger = StaticText6->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.25);
    StaticText6->setFont(larger);
    StaticText2 = staticText(this, "StaticText2", QStringLiteral("Category: "), {16, 64, 70, 20});
    ErrCat = staticText(this, "ErrCat", QStringLiteral("category"), {90, 64, 90, 20}, true);
    StaticText3 = staticText(this, "StaticText3", QStringLiteral("Code: "), {200, 64, 50, 20});
    ErrCode = staticText(this, "ErrCode", QStringLiteral("code"), {254, 64, 90, 20}, true);
    Label1 = staticText(this, "Label1", QStringLiteral("Message: "), {16, 92, 70, 20});
    ErrMess = new QPlainTextEdit(QStringLiteral("ErrMess"), this);
    ErrMess->setObjectName(QStringLiteral("ErrMess"));
    ErrMess->setGeometry(90, 92, 312, 64);
    ErrMess->setReadOnly(true);
    ErrMess->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(170, 166, 80, 28);
    Button1->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Print"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(322, 166, 80, 28);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { App().Guard([this] { BitBtn1Click(); }); });
    ResetRetry();
}

void TErrorForm::applyTexts(bool engine) {
    // Language 1 is English; any other value gets French.
    const bool en = ui::BoxLanguage() == 1;
    setWindowTitle(en ? QStringLiteral("Error") : QStringLiteral("Erreur"));
    StaticText1->setText(en ? QStringLiteral("ERROR") : QStringLiteral("ERREUR"));
    StaticText6->setText(
        engine
            ? (en ? QStringLiteral("Application must be closed.") : QStringLiteral("L'application doit être fermée."))
            : (en ? QStringLiteral("The action was stopped.") : QStringLiteral("L'opération a été interrompue.")));
    StaticText2->setText(en ? QStringLiteral("Category: ") : QStringLiteral("Catégorie : "));
    StaticText3->setText(en ? QStringLiteral("Code: ") : QStringLiteral("Code : "));
    Label1->setText(en ? QStringLiteral("Message: ") : QStringLiteral("Message : "));
    Button1->setText(en ? QStringLiteral("Close") : QStringLiteral("Fermer"));
    BitBtn1->setText(en ? QStringLiteral("Print") : QStringLiteral("Imprimer"));
    // A failure of our own has no engine category or code to show.
    for (QWidget* w : std::initializer_list<QWidget*>{StaticText2, ErrCat, StaticText3, ErrCode}) w->setVisible(engine);
    // Without the category row the message takes its room.
    ErrMess->setGeometry(90, engine ? 92 : 64, 312, engine ? 64 : 92);
    // The label stays level with the message box. The box ends at 156 in both layouts (92 + 64 or
    // 64 + 92), clear of the buttons that start at 166.
    Label1->move(16, engine ? 92 : 64);
}

void TErrorForm::ShowFailure(const std::string& message) {
    applyTexts(false);
    ErrMess->setPlainText(QString::fromStdString(message));
    ErrCat->clear();
    ErrCode->clear();
    // Centres the dialog on the usable screen area: 1920 by 1040 at the origin has its centre at
    // (959, 519), less the dialog's own (208, 102), giving (751, 417).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    ui::ExecModal(*this);
}

void TErrorForm::ShowError(const std::string& category, const std::string& code, const std::string& message) {
    applyTexts(true);
    ErrMess->setPlainText(QString::fromStdString(message));
    ErrCat->setText(QString::fromStdString(category));
    ErrCode->setText(QString::fromStdString(code));
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    ui::ExecModal(*this);
}

void TErrorForm::BitBtn1Click() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, this);
    if (ui::ExecModal(dlg) != QDialog::Accepted) return;
    const QPixmap picture = grab();
    // Declared after the printer, so it is destroyed first and ends the print job while the
    // printer still exists.
    QPainter p(&printer);
    const QRect page = p.viewport();
    // Fits the picture into half the page's width and height undistorted: 418 by 205 on a 4000 by
    // 6000 page gets a 2000 by 3000 box and comes out 2000 by 980.
    const QSize size = picture.size().scaled(page.width() / 2, page.height() / 2, Qt::KeepAspectRatio);
    p.drawPixmap(QRect(page.topLeft(), size), picture);
}

namespace {
const QWidget* closingOnError = nullptr;
}  // namespace

// With no close under way closingOnError is null, so without the first test a null screen would
// count as closing.
bool ClosingOnError(const QWidget* screen) { return screen && screen == closingOnError; }

void OnAppException(std::exception_ptr e, TErrorForm& errorForm, QWidget* mainScreen, KeyPreview* keyPreview) {
    std::exception_ptr keep;
    if (const EDBEngineError* err = engineError(e, keep)) {
        // Marks the screen while the dialog is up and the screen closes, and puts the earlier
        // value back even when one of them throws. The member initializer reads that value before
        // the constructor body overwrites it, so nested errors unwind in order.
        struct Closing {
            const QWidget* before = closingOnError;
            explicit Closing(const QWidget* screen) { closingOnError = screen; }
            ~Closing() { closingOnError = before; }
            Closing(const Closing&) = delete;
            Closing& operator=(const Closing&) = delete;
        } closing(mainScreen);
        const DBErrorEntry& last = err->last();
        if (last.code != dberr::kRecordLocked)
            errorForm.ShowError(std::to_string(last.category()), std::to_string(last.subCode()), err->message());
        // Reached for a locked record too: the test above only spares the user the dialog, and the
        // screen still closes.
        if (keyPreview) keyPreview->setEnabled(false);
        if (mainScreen) mainScreen->close();
    } else if (!IsSilent(e)) {
        // The action stops here; the user must see why, or the button seems to do nothing.
        errorForm.ShowFailure(ExceptionMessage(e));
    }
    ExceptionSeen() = true;
}

void HandleDbError(std::exception_ptr e, TErrorForm& errorForm) {
    std::exception_ptr keep;
    const EDBEngineError* err = engineError(e, keep);
    if (!err) {
        errorForm.ShowError("xxxxx", "xxxxx", ExceptionMessage(e));
        // The empty message marks the failure as already shown, so IsSilent keeps OnAppException
        // from showing it a second time.
        throw Exception("");
    }
    const DBErrorEntry& last = err->last();
    if (last.code == dberr::kRecordLocked) {
        // A normal return with state 1 is the caller's sign to try again; no dialog appears.
        errorForm.SetRetryState(1);
        return;
    }
    errorForm.ShowError(std::to_string(last.category()), std::to_string(last.subCode()), err->message());
    throw Exception("");
}

int RunWithLockRetry(const std::function<void()>& call, TErrorForm& errorForm, const LockRetryPolicy& policy) {
    // WaitOutLocks goes by the exception that leaves this lambda, which is why a lock is rethrown
    // below. The call starts afresh on each attempt, so it must bear repeating. Locked twice and
    // then successful, it gives 3.
    return WaitOutLocks(
        [&] {
            // Clears the 1 left by a locked attempt, so that it does not outlast a later success.
            errorForm.SetRetryState(2);
            try {
                call();
            } catch (...) {
                const std::exception_ptr failure = std::current_exception();
                HandleDbError(failure, errorForm);  // raises for anything but a lock
                std::rethrow_exception(failure);    // RetryState 1: another attempt
            }
        },
        policy);
}

}  // namespace norvane::frame
