#include "norvane/edit/form_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include "norvane/edit/control_events.h"
#include "norvane/edit/guard.h"

namespace norvane {

KeyPreview::KeyPreview(QWidget* form, Handler handler) : QObject(form), form_(form), handler_(std::move(handler)) {
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    if (qApp) qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (!enabled_ || event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != form_) return false;
    // A key that a control ignores travels on to its parents; preview it once,
    // when it reaches the control that has the focus.
    // The handler may run a modal window (a picker): when it closes, the form
    // has no focused control until it is activated again, and the same key,
    // travelling on to the form, would look like a first arrival.
    // (A later key may come in an event at the same address before the event
    // loop has run: it is a new key where it first arrives.)
    if (event == previewed_ && previewedAt_ && w != previewedAt_ && w->isAncestorOf(previewedAt_)) return false;
    QWidget* focus = QApplication::focusWidget();
    const bool first = w == focus || (w == form_ && (!focus || focus->window() != form_));
    if (!first) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    int key = NormalizedKey(ke);
    QPointer<KeyPreview> alive(this);
    ui::Guard([&] { handler_(key, ke->modifiers()); });
    if (!alive) return key == 0;
    previewed_ = event;
    previewedAt_ = w;
    // The key's travel ends before the event loop runs again; a later key
    // event may reuse the address.
    QTimer::singleShot(0, this, [this, event] {
        if (previewed_ != event) return;
        previewed_ = nullptr;
        previewedAt_ = nullptr;
    });
    return key == 0;
}

ControlKind KindOf(const QWidget* w) {
    if (!w) return ControlKind::Other;
    struct Named {
        const char* cls;
        ControlKind kind;
    };
    // Most derived first: a data-bound edit is also a line edit.
    static const Named named[] = {
        {"norvane::TNorvaneDBEdit", ControlKind::DBEdit},
        {"norvane::TNorvaneCustomMaskEdit", ControlKind::MaskEdit},
        {"norvane::TDBMemo", ControlKind::DBMemo},
        {"norvane::TDBCheckBox", ControlKind::DBCheckBox},
        {"norvane::TDBLookupComboBox", ControlKind::DBLookupComboBox},
        {"norvane::TDBComboBox", ControlKind::DBComboBox},
        {"norvane::TDBLookupListBox", ControlKind::DBLookupListBox},
        {"norvane::TDBListBox", ControlKind::DBListBox},
        {"norvane::TDBText", ControlKind::DBText},
        {"norvane::TDBNavigator", ControlKind::DBNavigator},
    };
    for (const Named& n : named)
        if (w->inherits(n.cls)) return n.kind;
    if (qobject_cast<const QLineEdit*>(w)) return ControlKind::Edit;
    if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) return ControlKind::Memo;
    if (qobject_cast<const QCheckBox*>(w)) return ControlKind::CheckBox;
    if (qobject_cast<const QRadioButton*>(w)) return ControlKind::RadioButton;
    if (qobject_cast<const QAbstractButton*>(w)) return ControlKind::Button;
    if (qobject_cast<const QComboBox*>(w)) return ControlKind::ComboBox;
    if (qobject_cast<const QAbstractItemView*>(w)) return ControlKind::ListBox;
    if (qobject_cast<const QGroupBox*>(w)) return ControlKind::GroupBox;
    if (qobject_cast<const QAbstractSpinBox*>(w)) return ControlKind::SpinEdit;
    return ControlKind::Other;
}

bool IsTextEntry(const QWidget* w) {
    switch (KindOf(w)) {
        case ControlKind::Edit:
        case ControlKind::MaskEdit:
        case ControlKind::DBEdit:
        case ControlKind::DBMemo:
        case ControlKind::DBComboBox:
        case ControlKind::DBListBox:
        case ControlKind::DBLookupListBox:
        case ControlKind::DBLookupComboBox:
            return true;
        default:
            return false;
    }
}

static bool takesTabFocus(QWidget* form, QWidget* w) {
    return w != form && form->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

QWidget* NextControl(QWidget* form, QWidget* from, bool forward, const std::function<bool(QWidget*)>& accept) {
    if (!form) return nullptr;
    QWidget* start = from ? from : form;
    QWidget* w = start;
    // The focus chain is a ring holding every widget of the window; one full turn
    // visits each once.
    const int limit = static_cast<int>(form->findChildren<QWidget*>().size()) + 2;
    for (int i = 0; i < limit; ++i) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w) return nullptr;
        if (takesTabFocus(form, w) && (!accept || accept(w))) return w;
        if (w == start) return nullptr;
    }
    return nullptr;
}

QWidget* FocusNextControl(QWidget* form, bool forward, const std::function<bool(QWidget*)>& accept) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && form && focus->window() != form) focus = nullptr;
    QWidget* next = NextControl(form, focus, forward, accept);
    if (next) next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return next;
}

bool TakeScreenClosingKeys(QWidget* screen, QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return true;
    }
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) {
        e->accept();
        screen->close();
        return true;
    }
    return false;
}

}  // namespace norvane
