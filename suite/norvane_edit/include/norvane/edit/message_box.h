#pragma once
// The one way the suite shows a message box or runs a dialog modally.
//
// Screens call MessageBox() / ExecModal() instead of QMessageBox or QDialog::exec()
// directly, so that a test can answer every box (and see what it said) without a
// modal loop, and so that the button texts follow the user's language.
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "norvane/edit/api.h"

class QDialog;
class QWidget;

namespace norvane::ui {

enum class Icon { None, Information, Warning, Error, Question };

enum Button : int {
    NoButton = 0,
    Ok = 0x01,
    Cancel = 0x02,
    Yes = 0x04,
    No = 0x08,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
    Close = 0x80,
};
using Buttons = int;  // an OR of Button values

struct BoxRequest {
    QWidget* parent = nullptr;
    QString text;
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Ok;
    Button defaultButton = NoButton;  // NoButton: the first of `buttons`
};

// Shows a modal box and returns the button pressed. Closing the box with Escape
// or the title bar answers Cancel (or No, or the only button, when there is no
// Cancel), never a button the box did not offer.
NORVANE_EDIT_API Button MessageBox(QWidget* parent, const QString& text, const QString& caption,
                                   Icon icon = Icon::Information, Buttons buttons = Ok,
                                   Button defaultButton = NoButton);
inline Button MessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                         Icon icon = Icon::Information, Buttons buttons = Ok, Button defaultButton = NoButton) {
    return MessageBox(parent, QString::fromStdString(text), QString::fromStdString(caption), icon, buttons,
                      defaultButton);
}

// Runs a dialog modally (QDialog::exec) and returns its result code.
NORVANE_EDIT_API int ExecModal(QDialog& dialog);

// Language of the standard button texts: 1 English, any other value French.
NORVANE_EDIT_API void SetBoxLanguage(int language);
NORVANE_EDIT_API int BoxLanguage();
NORVANE_EDIT_API QString ButtonText(Button b);

// The first button of a set that a box without an explicit answer falls back to,
// and the one Escape gives.
NORVANE_EDIT_API Button FirstButton(Buttons buttons);
NORVANE_EDIT_API Button EscapeButton(Buttons buttons);

// ---- the seam a test answers through ---------------------------------------
// An answerer replaces the real box; returning std::nullopt from a dialog
// answerer lets the real modal loop run. Each setter returns the previous one.
using BoxAnswerer = std::function<Button(const BoxRequest&)>;
using DialogAnswerer = std::function<std::optional<int>(QDialog&)>;
NORVANE_EDIT_API BoxAnswerer SetBoxAnswerer(BoxAnswerer answerer);
NORVANE_EDIT_API DialogAnswerer SetDialogAnswerer(DialogAnswerer answerer);

// Installs itself for its lifetime (restoring what was there before): records
// every box shown and answers it from a queue, then from `fallback`, then with
// the box's default button. Dialogs go to `onDialog` when set; otherwise they
// are rejected at once, so a forgotten dialog never hangs a test.
class NORVANE_EDIT_API ScriptedBoxes {
public:
    ScriptedBoxes();
    ~ScriptedBoxes();
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    void answer(Button b) { answers_.push_back(b); }
    std::function<Button(const BoxRequest&)> fallback;
    std::function<std::optional<int>(QDialog&)> onDialog;

    const std::vector<BoxRequest>& boxes() const { return boxes_; }
    // objectName (or class name when unnamed) of every dialog run, in order.
    const std::vector<QString>& dialogs() const { return dialogs_; }
    int count() const { return static_cast<int>(boxes_.size()); }
    QString lastText() const { return boxes_.empty() ? QString() : boxes_.back().text; }
    void clear() {
        boxes_.clear();
        dialogs_.clear();
    }

private:
    std::deque<Button> answers_;
    std::vector<BoxRequest> boxes_;
    std::vector<QString> dialogs_;
    BoxAnswerer previousBox_;
    DialogAnswerer previousDialog_;
};

}  // namespace norvane::ui
