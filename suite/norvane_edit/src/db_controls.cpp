/*
 * A check box, a memo and a label that each show one field of a data source's record. FieldBinding
 * registers them with the source and reloads them on its signals. A user's change must first pass
 * canChange, which puts the table into an editing state. The check box then writes to the field at
 * once, while the memo holds its text until UpdateData runs, on leaving the box or when the source
 * asks.
 */
#include "norvane/edit/db_controls.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>

#include "norvane/db/field.h"
#include "norvane/edit/guard.h"

namespace norvane {

void FieldBinding::bind(QObject* self, DataControl* control, TDataSource* source, std::function<void()> onChange) {
    // Drops the old registration and connections first, so a rebound control does not go on
    // reloading from its former source.
    if (source_) {
        source_->Unregister(control);
        QObject::disconnect(source_, nullptr, self, nullptr);
    }
    source_ = source;
    if (!source_) return;
    source_->Register(control);
    // The source may go first when a form is torn down: forget it, show nothing new.
    QObject::connect(source_, &QObject::destroyed, self, [this] { source_ = nullptr; });
    for (auto sig : {&TDataSource::activeChanged, &TDataSource::stateChanged, &TDataSource::recordChanged,
                     &TDataSource::dataSetChanged})
        QObject::connect(source_, sig, self, onChange);
    // The signal names the field that changed; changes to other fields of the record are ignored.
    QObject::connect(source_, &TDataSource::fieldChanged, self, [this, onChange](db::Field* f) {
        if (f == Field()) onChange();
    });
}

void FieldBinding::unbind(DataControl* control) {
    if (source_) source_->Unregister(control);
}

// Read-only and calculated fields are turned down before the source is asked, so trying to change
// one does not start an edit. When Edit throws, ok stays false.
static bool canChange(TDataSource* source, db::Field* f) {
    if (!source || !f || f->ReadOnly || f->Calculated()) return false;
    bool ok = false;
    ui::Guard([&] { ok = source->Edit(); });
    return ok;
}

// ---- TDBCheckBox -----------------------------------------------------------

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) { refresh(); }
TDBCheckBox::~TDBCheckBox() { unbind(this); }

void TDBCheckBox::SetDataSource(TDataSource* source) {
    bind(this, this, source, [this] { refresh(); });
    refresh();
}

void TDBCheckBox::SetDataField(const std::string& name) {
    dataField_ = name;
    refresh();
}

void TDBCheckBox::refresh() {
    db::Field* f = Field();
    std::string v;
    if (f) ui::Guard([&] { v = f->AsString(); });
    // Case is ignored: with ValueChecked "Y", a stored "y" ticks the box. Without a field the box
    // is unticked.
    setChecked(f && QString::fromStdString(v).compare(QString::fromStdString(ValueChecked), Qt::CaseInsensitive) == 0);
}

// Replaces Qt's own toggling. The tick is read back from the field by refresh, so a value the
// field rejects leaves the box showing what is stored.
void TDBCheckBox::nextCheckState() {
    db::Field* f = Field();
    if (!canChange(source_, f)) return;
    const bool on = !isChecked();
    ui::Guard([&] {
        if (f->DataType() == db::FieldType::Boolean)
            f->SetAsBoolean(on);
        else
            f->SetText(on ? ValueChecked : ValueUnchecked);
    });
    refresh();
    changed(this);
}

void TDBCheckBox::keyPressEvent(QKeyEvent* e) {
    if (keyDown(this, e)) {
        e->accept();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

void TDBCheckBox::focusInEvent(QFocusEvent* e) {
    QCheckBox::focusInEvent(e);
    focusIn(this, e);
}

void TDBCheckBox::focusOutEvent(QFocusEvent* e) {
    QCheckBox::focusOutEvent(e);
    focusOut(this, e);
}

// ---- TDBMemo ---------------------------------------------------------------

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText, so without this test loading a record would
        // count as typing.
        if (loading_) return;
        modified_ = true;
        changed(this);
    });
    refresh();
}

TDBMemo::~TDBMemo() { unbind(this); }

void TDBMemo::SetDataSource(TDataSource* source) {
    bind(this, this, source, [this] {
        // Writing the field can come back here through fieldChanged; reloading then would reset
        // the text and cursor in the middle of UpdateData.
        if (writing_) return;
        // Outside an edit, typed text is dropped and the field shown again. During an edit,
        // unsaved text survives the source's signals.
        if (!source_ || !IsEditing(source_->State())) modified_ = false;
        if (!modified_) refresh();
    });
    refresh();
}

void TDBMemo::SetDataField(const std::string& name) {
    dataField_ = name;
    modified_ = false;
    refresh();
}

void TDBMemo::refresh() {
    db::Field* f = Field();
    std::string t;
    if (f) ui::Guard([&] { t = f->AsString(); });
    loading_ = true;
    setPlainText(QString::fromStdString(t));
    loading_ = false;
    setReadOnly(!f || f->ReadOnly || f->Calculated());
}

void TDBMemo::UpdateData() {
    if (!modified_) return;
    db::Field* f = Field();
    if (!f) return;
    writing_ = true;
    try {
        f->SetText(toPlainText().toStdString());
    } catch (...) {
        // writing_ must be cleared here too, or the memo would ignore every later signal.
        // modified_ stays set, so the text is kept for another try.
        writing_ = false;
        throw;
    }
    writing_ = false;
    modified_ = false;
}

bool TDBMemo::beginChange() { return canChange(source_, Field()); }

void TDBMemo::keyPressEvent(QKeyEvent* e) {
    if (keyDown(this, e)) {
        e->accept();
        return;
    }
    const QString t = e->text();
    // Arrows and Ctrl+C are not edits and pass without starting one. Return counts, since it adds
    // a line to a memo.
    const bool edits =
        e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Return ||
        e->key() == Qt::Key_Enter || e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
        (!t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (edits && !beginChange()) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// Pasting from the context menu and dropping text arrive here without a key press, so they need
// their own check.
void TDBMemo::insertFromMimeData(const QMimeData* source) {
    if (beginChange()) QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    focusIn(this, e);
}

void TDBMemo::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    // Switching windows or opening a popup is not leaving the field: the text stays pending.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    ui::Guard([&] { UpdateData(); });
    focusOut(this, e);
}

void TDBMemo::mouseDoubleClickEvent(QMouseEvent* e) {
    QPlainTextEdit::mouseDoubleClickEvent(e);
    dblClick(this);
}

// ---- TDBText ---------------------------------------------------------------

TDBText::TDBText(QWidget* parent) : QLabel(parent) {}
TDBText::~TDBText() { unbind(this); }

void TDBText::SetDataSource(TDataSource* source) {
    bind(this, this, source, [this] { refresh(); });
    refresh();
}

void TDBText::SetDataField(const std::string& name) {
    dataField_ = name;
    refresh();
}

void TDBText::refresh() {
    db::Field* f = Field();
    std::string t;
    if (f) ui::Guard([&] { t = f->DisplayText(); });
    setText(QString::fromStdString(t));
}

}  // namespace norvane
