/*
 * A one-line box for editing one field. Typing must pass beginChange, which puts the table into an
 * editing state, and then sets modified_. UpdateData writes the text to the field on Return, on
 * leaving the box or when the source asks. Pending text survives state changes within an edit, but
 * is dropped when another record or table comes up. writing_ keeps the field's own change signal
 * from reloading the box during a write.
 */
#include "norvane/edit/db_edit.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "norvane/db/field.h"
#include "norvane/edit/guard.h"

namespace norvane {

TNorvaneDBEdit::TNorvaneDBEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires for the user's changes and not for setText, so refresh does not mark the
    // box as modified.
    connect(this, &QLineEdit::textEdited, this, [this] {
        modified_ = true;
        changed(this);
    });
    refresh();
}

TNorvaneDBEdit::~TNorvaneDBEdit() {
    if (source_) source_->Unregister(this);
}

void TNorvaneDBEdit::SetDataSource(TDataSource* source) {
    if (source_ == source) return;
    if (source_) {
        source_->Unregister(this);
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    connectSource();
    refresh();
}

void TNorvaneDBEdit::connectSource() {
    if (!source_) return;
    source_->Register(this);
    // The source may go first when a form is torn down: forget it, show nothing new.
    connect(source_, &QObject::destroyed, this, [this] { source_ = nullptr; });
    // Text typed for one record must not be written into the next one, so it is forgotten before
    // reloading.
    auto again = [this] {
        modified_ = false;
        refresh();
    };
    connect(source_, &TDataSource::activeChanged, this, again);
    connect(source_, &TDataSource::recordChanged, this, again);
    connect(source_, &TDataSource::dataSetChanged, this, again);
    connect(source_, &TDataSource::stateChanged, this, [this] {
        // A cancelled edit drops what was typed; starting an edit keeps it.
        if (!IsEditing(source_->State())) modified_ = false;
        if (!modified_) refresh();
    });
    connect(source_, &TDataSource::fieldChanged, this, [this](db::Field* f) {
        if (writing_ || f != Field()) return;
        modified_ = false;
        refresh();
    });
}

void TNorvaneDBEdit::SetDataField(const std::string& name) {
    dataField_ = name;
    modified_ = false;
    refresh();
}

db::Field* TNorvaneDBEdit::Field() const { return source_ ? source_->FindField(dataField_) : nullptr; }

void TNorvaneDBEdit::refresh() {
    db::Field* f = Field();
    const std::string maskText = f ? f->EditMask : std::string();
    // refresh runs on many signals; the mask is rebuilt only when the field's mask text differs
    // from the one in use.
    if (maskText != mask_.source()) {
        mask_ = EditMask(maskText);
        setInputMask(QString::fromStdString(mask_.qtInputMask()));
    }
    if (!f) {
        setText(QString());
        setReadOnly(true);
        return;
    }
    if (isReadOnly() != (f->ReadOnly || f->Calculated())) setReadOnly(f->ReadOnly || f->Calculated());
    if (mask_.isEmpty()) {
        // A String field of size 10 takes ten characters; other types, or size 0, get QLineEdit's
        // default limit. With a mask, the mask sets the length.
        const bool fixedWidth = f->DataType() == db::FieldType::String && f->Size() > 0;
        // Setting the length resets the text (and the selection): only on change.
        const int len = fixedWidth ? f->Size() : 32767;
        if (maxLength() != len) setMaxLength(len);
    }
    // The field's plain Text is shown while the user edits it here, and its formatted DisplayText
    // otherwise. A masked box takes Text in both cases.
    const bool editing = source_ && IsEditing(source_->State()) && hasFocus();
    std::string t;
    ui::Guard([&] { t = editing || !mask_.isEmpty() ? f->Text() : f->DisplayText(); });
    const QString shown = QString::fromStdString(mask_.isEmpty() ? t : mask_.editTextFor(t));
    if (shown == text()) return;  // keeps the user's selection and cursor
    // Must be read before setText, which clears the selection.
    const bool allSelected = hasSelectedText() && selectedText() == text();
    setText(shown);
    if (allSelected) selectAll();
}

void TNorvaneDBEdit::Reset() {
    modified_ = false;
    refresh();
    selectAll();
}

void TNorvaneDBEdit::UpdateData() {
    if (!modified_) return;
    db::Field* f = Field();
    if (!f) return;
    std::string t = text().toStdString();
    if (!mask_.isEmpty()) {
        // displayText keeps the mask's blanks, which text() leaves out; the comparison with the
        // empty picture depends on them.
        const std::string shown = displayText().toStdString();
        // A masked box left with nothing entered clears the field rather than
        // handing the field a picture of blanks.
        t = shown == mask_.emptyEditText() ? std::string() : mask_.textOf(shown);
    }
    writing_ = true;
    try {
        f->SetText(t);
    } catch (...) {
        // The flag is cleared on failure too, or later field changes would be ignored. modified_
        // stays set, so focusOutEvent can hold the user here with the text intact.
        writing_ = false;
        throw;
    }
    writing_ = false;
    modified_ = false;
}

bool TNorvaneDBEdit::editsText(const QKeyEvent* e) const {
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Delete) ||
        e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord))
        return true;
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) return true;
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TNorvaneDBEdit::beginChange() {
    db::Field* f = Field();
    // A field that is found also proves source_ is set, so the call below needs no test of its
    // own.
    if (!f || f->ReadOnly || f->Calculated()) return false;
    bool ok = false;
    // A refused edit (the record is locked by another user) reaches the
    // application's handler; the key is then dropped.
    ui::Guard([&] { ok = source_->Edit(); });
    return ok;
}

void TNorvaneDBEdit::keyPressEvent(QKeyEvent* e) {
    if (keyDown(this, e)) {
        e->accept();
        return;
    }
    const int key = NormalizedKey(e);
    // The first Escape undoes the typing and is used up; a second one finds nothing modified and
    // goes on to QLineEdit.
    if (key == Qt::Key_Escape && modified_) {
        Reset();
        e->accept();
        return;
    }
    if (key == Qt::Key_Return && modified_) {
        // Return stores the text but is not swallowed: it still reaches QLineEdit below.
        ui::Guard([&] { UpdateData(); });
        selectAll();
    }
    if (editsText(e) && !beginChange()) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TNorvaneDBEdit::inputMethodEvent(QInputMethodEvent* e) {
    // Composed text comes in without passing keyPressEvent, so the same check is made here.
    if (!beginChange()) {
        e->accept();
        return;
    }
    QLineEdit::inputMethodEvent(e);
}

void TNorvaneDBEdit::focusInEvent(QFocusEvent* e) {
    // Reloads before the base class runs, so that the selection QLineEdit makes on a Tab covers
    // the text now shown.
    if (!modified_) refresh();
    QLineEdit::focusInEvent(e);
    focusIn(this, e);
}

void TNorvaneDBEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    // Text that does not convert keeps the focus here, so the user can mend it.
    if (!ui::Guard([&] { UpdateData(); })) {
        // While this object lives, the focus events that setFocus raises call no OnEnter or
        // OnExit. Returning early skips this box's OnExit as well, since the user has not left.
        FocusBounce bounce;
        setFocus(Qt::OtherFocusReason);
        selectAll();
        return;
    }
    // With the focus gone, the stored value appears in its display format again.
    if (!modified_) refresh();
    focusOut(this, e);
}

void TNorvaneDBEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    dblClick(this);
}

}  // namespace norvane
