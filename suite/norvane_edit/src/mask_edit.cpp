/*
 * A line edit that shows its value through an edit mask. SetText and Text exchange the stored
 * value, while the underlying QLineEdit holds the edit text; mask_ converts between them, and
 * without a mask both are the same. User actions are passed on through callbacks.
 */
#include "norvane/edit/mask_edit.h"

#include <QKeyEvent>

namespace norvane {

TNorvaneCustomMaskEdit::TNorvaneCustomMaskEdit(QWidget* parent) : QLineEdit(parent) {
    // Qt emits textEdited for the user's edits but not for setText, so SetText does not trigger
    // changed.
    connect(this, &QLineEdit::textEdited, this, [this] { changed(this); });
}

void TNorvaneCustomMaskEdit::SetEditMask(const std::string& mask) {
    // Must be read before mask_ is replaced, because Text() interprets the display with the
    // current mask.
    const std::string value = Text();
    mask_ = norvane::EditMask(mask);
    setInputMask(QString::fromStdString(mask_.qtInputMask()));
    if (mask_.isEmpty()) SetMaxLength(maxLength_);
    SetText(value);
}

std::string TNorvaneCustomMaskEdit::EditText() const {
    if (mask_.isEmpty()) return QLineEdit::text().toStdString();
    // Qt shows empty positions with the blank character; displayText() is exactly
    // what the user sees.
    return displayText().toStdString();
}

std::string TNorvaneCustomMaskEdit::Text() const {
    return mask_.isEmpty() ? QLineEdit::text().toStdString() : mask_.textOf(EditText());
}

void TNorvaneCustomMaskEdit::SetText(const std::string& text) {
    if (mask_.isEmpty()) {
        setText(QString::fromStdString(text));
        return;
    }
    setText(QString::fromStdString(mask_.editTextFor(text)));
}

bool TNorvaneCustomMaskEdit::IsComplete() const { return mask_.isEmpty() || mask_.isComplete(EditText()); }

void TNorvaneCustomMaskEdit::SetMaxLength(int n) {
    // Zero or less means no limit of its own, which is Qt's default of 32767. The number is
    // remembered under a mask and applied when SetEditMask clears it.
    maxLength_ = n < 0 ? 0 : n;
    if (mask_.isEmpty()) setMaxLength(maxLength_ == 0 ? 32767 : maxLength_);
}

void TNorvaneCustomMaskEdit::keyPressEvent(QKeyEvent* e) {
    // A handler that returns true consumes the key, and the line edit never sees it.
    if (keyDown(this, e)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TNorvaneCustomMaskEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    focusIn(this, e);
}

void TNorvaneCustomMaskEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    focusOut(this, e);
}

void TNorvaneCustomMaskEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    dblClick(this);
}

}  // namespace norvane
