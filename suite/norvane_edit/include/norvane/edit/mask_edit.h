#pragma once
// TNorvaneMaskEdit: a one-line edit box with an edit mask in the suite's notation
// (mask.h). With no mask it is a plain edit box whose length MaxLength limits.
#include <QLineEdit>

#include <string>

#include "norvane/edit/api.h"
#include "norvane/edit/control_events.h"
#include "norvane/edit/mask.h"

namespace norvane {

class NORVANE_EDIT_API TNorvaneCustomMaskEdit : public QLineEdit, public ControlEvents {
    Q_OBJECT
public:
    explicit TNorvaneCustomMaskEdit(QWidget* parent = nullptr);

    std::string EditMask() const { return mask_.source(); }
    // Setting a mask keeps the value as far as the new picture allows it.
    void SetEditMask(const std::string& mask);
    const norvane::EditMask& Mask() const { return mask_; }

    // The value, with the mask applied (mask.h).
    std::string Text() const;
    void SetText(const std::string& text);
    // The text exactly as shown, literals and blank characters included.
    std::string EditText() const;
    // Every required position of the mask is filled (always true without a mask).
    bool IsComplete() const;

    // 0 means no limit. A mask fixes the length by itself.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    norvane::EditMask mask_;
    int maxLength_ = 0;
};

class NORVANE_EDIT_API TNorvaneMaskEdit : public TNorvaneCustomMaskEdit {
    Q_OBJECT
public:
    using TNorvaneCustomMaskEdit::TNorvaneCustomMaskEdit;
};

}  // namespace norvane
