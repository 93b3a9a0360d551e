/*
 * Shows message boxes and modal dialogs behind a replaceable seam. MessageBox and ExecModal first
 * ask the installed answerer and turn to Qt if there is none, or if the dialog answerer declines.
 * ScriptedBoxes installs both answerers for its lifetime, records what was asked and restores the
 * previous ones at the end. The button rules are shared, so a scripted default answer is the
 * button that a real box would preselect.
 */
#include "norvane/edit/message_box.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace norvane::ui {
namespace {

// The seam is process-wide on purpose: every screen of every module shares it.
BoxAnswerer& boxAnswerer() {
    // A local static is built on first use, so the seam also works while other static objects are
    // being set up.
    static BoxAnswerer a;
    return a;
}
DialogAnswerer& dialogAnswerer() {
    static DialogAnswerer a;
    return a;
}
int& language() {
    // 1 gives English button captions, any other number French ones.
    static int l = 1;
    return l;
}

// Sets both the order in which realBox adds buttons and the one FirstButton picks. A button left
// out here would never be shown.
constexpr Button kOrder[] = {Ok, Yes, No, Abort, Retry, Ignore, Cancel, Close};

QMessageBox::StandardButton toQt(Button b) {
    switch (b) {
        case Ok:
            return QMessageBox::Ok;
        case Cancel:
            return QMessageBox::Cancel;
        case Yes:
            return QMessageBox::Yes;
        case No:
            return QMessageBox::No;
        case Abort:
            return QMessageBox::Abort;
        case Retry:
            return QMessageBox::Retry;
        case Ignore:
            return QMessageBox::Ignore;
        case Close:
            return QMessageBox::Close;
        default:
            return QMessageBox::NoButton;
    }
}

QMessageBox::Icon toQt(Icon i) {
    switch (i) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        default:
            return QMessageBox::NoIcon;
    }
}

Button realBox(const BoxRequest& r) {
    QMessageBox box(toQt(r.icon), r.caption, r.text, QMessageBox::NoButton, r.parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    QPushButton* escape = nullptr;
    // Pairs each created button with its Button value, to turn the click back into a result.
    std::vector<std::pair<QPushButton*, Button>> made;
    const Button def = r.defaultButton != NoButton ? r.defaultButton : FirstButton(r.buttons);
    const Button esc = EscapeButton(r.buttons);
    for (Button b : kOrder) {
        if (!(r.buttons & b)) continue;
        QPushButton* p = box.addButton(toQt(b));
        // Replaces Qt's own caption, so that the text follows BoxLanguage().
        p->setText(ButtonText(b));
        made.emplace_back(p, b);
        if (b == def) box.setDefaultButton(p);
        if (b == esc) escape = p;
    }
    // Tells Qt which button stands for the Escape key and for closing the window.
    if (escape) box.setEscapeButton(escape);
    box.exec();
    for (auto& [p, b] : made)
        if (box.clickedButton() == p) return b;
    // Reached when the clicked button is none of those made above; it counts as escaping.
    return esc;
}

}  // namespace

Button FirstButton(Buttons buttons) {
    for (Button b : kOrder)
        if (buttons & b) return b;
    return Ok;
}

// Prefers the least committal button: Yes and No give No, Abort, Retry and Ignore give Abort, and
// a lone Ok gives Ok.
Button EscapeButton(Buttons buttons) {
    if (buttons & Cancel) return Cancel;
    if (buttons & No) return No;
    if (buttons & Close) return Close;
    if (buttons & Abort) return Abort;
    return FirstButton(buttons);
}

void SetBoxLanguage(int l) { language() = l; }
int BoxLanguage() { return language(); }

QString ButtonText(Button b) {
    const bool en = language() == 1;
    switch (b) {
        case Ok:
            return QStringLiteral("OK");
        case Cancel:
            return en ? QStringLiteral("Cancel") : QStringLiteral("Annuler");
        case Yes:
            return en ? QStringLiteral("&Yes") : QStringLiteral("&Oui");
        case No:
            return en ? QStringLiteral("&No") : QStringLiteral("&Non");
        case Abort:
            return en ? QStringLiteral("&Abort") : QStringLiteral("&Abandonner");
        case Retry:
            return en ? QStringLiteral("&Retry") : QStringLiteral("&Réessayer");
        case Ignore:
            return en ? QStringLiteral("&Ignore") : QStringLiteral("&Ignorer");
        case Close:
            return en ? QStringLiteral("&Close") : QStringLiteral("&Fermer");
        default:
            return {};
    }
}

Button MessageBox(QWidget* parent, const QString& text, const QString& caption, Icon icon, Buttons buttons,
                  Button defaultButton) {
    // Done before the request is built, so an answerer also sees Ok instead of an empty set.
    if (buttons == 0) buttons = Ok;
    BoxRequest r{parent, text, caption, icon, buttons, defaultButton};
    if (auto& a = boxAnswerer()) return a(r);
    return realBox(r);
}

int ExecModal(QDialog& dialog) {
    if (auto& a = dialogAnswerer()) {
        // An empty optional means the answerer declines, and the dialog then runs normally.
        if (std::optional<int> res = a(dialog)) {
            // exec() is skipped, so the result is stored by hand for callers that read
            // dialog.result() afterwards.
            dialog.setResult(*res);
            return *res;
        }
    }
    return dialog.exec();
}

// Returns the previous answerer, which the caller needs in order to restore it.
BoxAnswerer SetBoxAnswerer(BoxAnswerer a) { return std::exchange(boxAnswerer(), std::move(a)); }
DialogAnswerer SetDialogAnswerer(DialogAnswerer a) { return std::exchange(dialogAnswerer(), std::move(a)); }

// Boxes are answered from the queue first, then by fallback, then with the default button. The
// lambdas capture this, so the object must stay in place while installed, and nested instances
// must be destroyed in reverse order for the right answerers to come back.
ScriptedBoxes::ScriptedBoxes() {
    previousBox_ = SetBoxAnswerer([this](const BoxRequest& r) {
        boxes_.push_back(r);
        if (!answers_.empty()) {
            Button b = answers_.front();
            answers_.pop_front();
            return b;
        }
        if (fallback) return fallback(r);
        return r.defaultButton != NoButton ? r.defaultButton : FirstButton(r.buttons);
    });
    previousDialog_ = SetDialogAnswerer([this](QDialog& d) -> std::optional<int> {
        // Dialogs without an object name are recorded under their class name.
        dialogs_.push_back(d.objectName().isEmpty() ? QString::fromLatin1(d.metaObject()->className())
                                                    : d.objectName());
        if (onDialog) return onDialog(d);
        // Without onDialog the dialog counts as rejected and is not opened.
        return QDialog::Rejected;
    });
}

ScriptedBoxes::~ScriptedBoxes() {
    SetBoxAnswerer(std::move(previousBox_));
    SetDialogAnswerer(std::move(previousDialog_));
}

}  // namespace norvane::ui
