#pragma once
// TDataSource joins a cursor (db::Table) to the data-bound controls that show it.
// It listens to the cursor and re-emits its changes as signals; controls register
// with it so that UpdateRecord() can write every pending edit into the record.
#include <QObject>

#include <vector>

#include "norvane/db/table.h"
#include "norvane/edit/api.h"

namespace norvane {

// A control that holds typed text not yet written into its field.
class NORVANE_EDIT_API DataControl {
public:
    virtual ~DataControl() = default;
    // Writes the pending text into the field (may raise the field's conversion error).
    virtual void UpdateData() = 0;
};

class NORVANE_EDIT_API TDataSource : public QObject, private db::TableListener {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    db::Table* DataSet() const { return table_; }
    void SetDataSet(db::Table* table);
    // Typing into a bound control while the cursor browses starts an edit.
    bool AutoEdit = true;

    db::DataSetState State() const;
    bool Active() const { return table_ && table_->Active(); }
    // The cursor's field of that name, or nullptr (closed cursor, unknown name).
    db::Field* FindField(const std::string& name) const;

    // Writes every control's pending text into the record; call before posting
    // from code (the navigator's Post does it).
    void UpdateRecord();
    // Starts an edit when the cursor browses and AutoEdit is on; true when the
    // record can then be changed.
    bool Edit();

    void Register(DataControl* c);
    void Unregister(DataControl* c);

signals:
    void activeChanged();
    void stateChanged();
    void recordChanged();
    void fieldChanged(db::Field* field);
    void dataSetChanged();

private:
    void ActiveChanged(db::Table&) override { emit activeChanged(); }
    void StateChanged(db::Table&) override { emit stateChanged(); }
    void RecordChanged(db::Table&) override { emit recordChanged(); }
    void FieldChanged(db::Table&, db::Field& f) override { emit fieldChanged(&f); }
    void DataSetChanged(db::Table&) override { emit dataSetChanged(); }

    db::Table* table_ = nullptr;
    std::vector<DataControl*> controls_;
};

// True in Insert and Edit.
inline bool IsEditing(db::DataSetState s) { return s == db::DataSetState::Insert || s == db::DataSetState::Edit; }

}  // namespace norvane
