#pragma once
// The events the suite's controls offer, in the form screens expect them.
//
// OnEnter / OnExit fire when the focus moves between controls of a window, not
// when the window itself loses or regains activation (a message box popping up
// over a screen must not run the box's leave check again). OnKeyDown receives
// Qt key codes (Enter on the keypad arrives as Key_Return); a handler that sets
// the key to 0 consumes it and the control never sees it. Handlers run through
// ui::Guard, so an exception they raise reaches the application's handler.
#include <Qt>

#include <functional>

#include "norvane/edit/api.h"

class QWidget;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;

namespace norvane {

using NotifyEvent = std::function<void(QWidget* sender)>;
using KeyEvent = std::function<void(QWidget* sender, int& key, Qt::KeyboardModifiers shift)>;

class NORVANE_EDIT_API ControlEvents {
public:
    NotifyEvent OnEnter;
    NotifyEvent OnExit;
    NotifyEvent OnDblClick;
    NotifyEvent OnChange;
    KeyEvent OnKeyDown;

protected:
    // Each returns true when the event was consumed.
    bool keyDown(QWidget* self, QKeyEvent* e);
    void focusIn(QWidget* self, QFocusEvent* e);
    void focusOut(QWidget* self, QFocusEvent* e);
    void dblClick(QWidget* self);
    void changed(QWidget* self);
};

// While one of these lives, OnEnter and OnExit do not fire: a control that takes
// the focus back (its text did not convert) must not run another box's leave
// check on the way.
class NORVANE_EDIT_API FocusBounce {
public:
    FocusBounce();
    ~FocusBounce();
    FocusBounce(const FocusBounce&) = delete;
    FocusBounce& operator=(const FocusBounce&) = delete;
    static bool active();
};

// Qt key of an event with keypad Enter folded into Return.
NORVANE_EDIT_API int NormalizedKey(const QKeyEvent* e);

}  // namespace norvane
