#pragma once
// Helpers both screens use to move the focus from the keyboard: a form-level key
// preview (the form sees a key before the focused control does) and walking the
// tab order to the next control of a wanted kind.
#include <QObject>
#include <QPointer>
#include <Qt>

#include <functional>

#include "norvane/edit/api.h"

class QKeyEvent;
class QWidget;

namespace norvane {

// Sees every key pressed in `form` (or any control on it) before the control
// does, while enabled. The handler may set the key to 0 to consume it. Keys
// pressed in other windows (a message box, a drop-down's list) are not seen.
class NORVANE_EDIT_API KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int& key, Qt::KeyboardModifiers shift)>;
    KeyPreview(QWidget* form, Handler handler);
    ~KeyPreview() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* form_;
    Handler handler_;
    bool enabled_ = true;
    // The key event last previewed and the control it was previewed at, until
    // its travel up the parents has ended.
    const QEvent* previewed_ = nullptr;
    QPointer<QWidget> previewedAt_;
};

// The control kinds screens tell apart when they move the focus or enable their
// data controls.
enum class ControlKind {
    Other,
    Edit,      // a plain one-line edit
    MaskEdit,  // TNorvaneMaskEdit
    DBEdit,    // TNorvaneDBEdit
    DBMemo,
    DBCheckBox,
    DBComboBox,
    DBListBox,
    DBLookupListBox,
    DBLookupComboBox,
    DBText,
    DBNavigator,
    Memo,  // a plain multi-line text box
    CheckBox,
    RadioButton,
    ComboBox,
    ListBox,
    Button,
    GroupBox,
    SpinEdit,
};
NORVANE_EDIT_API ControlKind KindOf(const QWidget* w);

// Walks the form's tab order from `from` (forwards or backwards, wrapping round)
// over the controls that can take the focus by Tab, and returns the first one
// `accept` takes; nullptr when there is none. `from` itself is tried last.
NORVANE_EDIT_API QWidget* NextControl(QWidget* form, QWidget* from, bool forward,
                                      const std::function<bool(QWidget*)>& accept);
// NextControl from the form's focused control, then gives that control the focus.
NORVANE_EDIT_API QWidget* FocusNextControl(QWidget* form, bool forward, const std::function<bool(QWidget*)>& accept);

// Text-entry controls: plain, masked and data-aware edits, and data-aware memos,
// combo and list boxes (not plain memos, check boxes, drop-down lists or buttons).
NORVANE_EDIT_API bool IsTextEntry(const QWidget* w);

// The closing keys a main screen shares: Escape undoes the box being typed in
// (the box's own doing) and nothing more, since a dialog's Escape would close
// the screen and drop the clerk's work; Alt+F4 closes as the title bar does,
// also where no window manager sees it. True when the key was taken.
NORVANE_EDIT_API bool TakeScreenClosingKeys(QWidget* screen, QKeyEvent* e);

}  // namespace norvane
