#pragma once
// The smaller data-bound controls: check box, memo and read-only text.
// Like TNorvaneDBEdit, each starts an edit when changed while the cursor browses.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <string>

#include "norvane/edit/api.h"
#include "norvane/edit/control_events.h"
#include "norvane/edit/data_source.h"

namespace norvane {

// Binds a control to one field of a data source and follows the cursor.
class NORVANE_EDIT_API FieldBinding {
public:
    TDataSource* DataSource() const { return source_; }
    const std::string& DataField() const { return dataField_; }
    db::Field* Field() const { return source_ ? source_->FindField(dataField_) : nullptr; }

protected:
    // `self` is the control; `onChange` re-reads the field into it.
    void bind(QObject* self, DataControl* control, TDataSource* source, std::function<void()> onChange);
    void unbind(DataControl* control);
    TDataSource* source_ = nullptr;
    std::string dataField_;
};

// Checked when the field reads "True" (any case), unchecked otherwise.
class NORVANE_EDIT_API TDBCheckBox : public QCheckBox, public ControlEvents, public DataControl, public FieldBinding {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    ~TDBCheckBox() override;
    void SetDataSource(TDataSource* source);
    void SetDataField(const std::string& name);
    std::string ValueChecked = "True";
    std::string ValueUnchecked = "False";
    bool Checked() const { return isChecked(); }
    void UpdateData() override {}  // written as soon as it is toggled

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void refresh();
};

class NORVANE_EDIT_API TDBMemo : public QPlainTextEdit, public ControlEvents, public DataControl, public FieldBinding {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    ~TDBMemo() override;
    void SetDataSource(TDataSource* source);
    void SetDataField(const std::string& name);
    std::string Text() const { return toPlainText().toStdString(); }
    bool Modified() const { return modified_; }
    void UpdateData() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void refresh();
    bool beginChange();
    bool modified_ = false;
    bool loading_ = false;
    bool writing_ = false;
};

// Shows the field's display text; never edits.
class NORVANE_EDIT_API TDBText : public QLabel, public DataControl, public FieldBinding {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);
    ~TDBText() override;
    void SetDataSource(TDataSource* source);
    void SetDataField(const std::string& name);
    void UpdateData() override {}

private:
    void refresh();
};

}  // namespace norvane
