/*
 * Passes a control's key, focus, double-click and change events to optional callbacks, each run
 * inside ui::Guard. Focus callbacks run just for moves between controls, and not while a
 * FocusBounce object is alive.
 */
#include "norvane/edit/control_events.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include "norvane/edit/guard.h"

namespace norvane {

int NormalizedKey(const QKeyEvent* e) { return e->key() == Qt::Key_Enter ? int(Qt::Key_Return) : e->key(); }

bool ControlEvents::keyDown(QWidget* self, QKeyEvent* e) {
    if (!OnKeyDown) return false;
    // The callback can set key to 0 to swallow the press; the true returned then tells the caller
    // to skip its own handling.
    int key = NormalizedKey(e);
    ui::Guard([&] { OnKeyDown(self, key, e->modifiers()); });
    return key == 0;
}

// A count rather than a flag, so nested bounces end with the outermost one.
static int& bounceDepth() {
    static int depth = 0;
    return depth;
}
FocusBounce::FocusBounce() { ++bounceDepth(); }
FocusBounce::~FocusBounce() { --bounceDepth(); }
bool FocusBounce::active() { return bounceDepth() > 0; }

static bool movesBetweenControls(Qt::FocusReason r) {
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason && !FocusBounce::active();
}

void ControlEvents::focusIn(QWidget* self, QFocusEvent* e) {
    if (OnEnter && movesBetweenControls(e->reason())) ui::Guard([&] { OnEnter(self); });
}

void ControlEvents::focusOut(QWidget* self, QFocusEvent* e) {
    if (OnExit && movesBetweenControls(e->reason())) ui::Guard([&] { OnExit(self); });
}

void ControlEvents::dblClick(QWidget* self) {
    if (OnDblClick) ui::Guard([&] { OnDblClick(self); });
}

void ControlEvents::changed(QWidget* self) {
    if (OnChange) ui::Guard([&] { OnChange(self); });
}

}  // namespace norvane
