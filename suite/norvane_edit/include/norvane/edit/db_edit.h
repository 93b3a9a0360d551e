#pragma once
// TNorvaneDBEdit: an edit box bound to one field of a data source.
//
// It shows the field's text (the display text while browsing, the edit text
// while the record is being changed and the box has the focus) and follows the
// field's edit mask. Typing into it while the cursor browses starts an edit of
// the record first. What the user typed is written into the field through the
// field's text assignment (Field::SetText, so a field's own text handler sees
// it) when the focus leaves the box, on Enter, and when the data source's
// UpdateRecord() runs before a post. Escape puts the field's text back.
#include <QLineEdit>

#include <string>

#include "norvane/edit/api.h"
#include "norvane/edit/control_events.h"
#include "norvane/edit/data_source.h"
#include "norvane/edit/mask.h"

namespace norvane {

class NORVANE_EDIT_API TNorvaneDBEdit : public QLineEdit, public ControlEvents, public DataControl {
    Q_OBJECT
public:
    explicit TNorvaneDBEdit(QWidget* parent = nullptr);
    ~TNorvaneDBEdit() override;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    const std::string& DataField() const { return dataField_; }
    void SetDataField(const std::string& name);
    db::Field* Field() const;

    std::string Text() const { return text().toStdString(); }
    // The box holds typed text not yet written into the field.
    bool Modified() const { return modified_; }
    void SelectAll() { selectAll(); }

    void UpdateData() override;
    // Re-reads the field's text, dropping what was typed.
    void Reset();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    void refresh();
    bool beginChange();
    bool editsText(const QKeyEvent* e) const;
    void connectSource();

    TDataSource* source_ = nullptr;
    std::string dataField_;
    EditMask mask_;
    bool modified_ = false;
    bool writing_ = false;
};

}  // namespace norvane
