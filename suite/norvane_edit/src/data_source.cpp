/*
 * Links one table to the controls that show its fields. It listens to the table it holds, looks up
 * fields by name and starts edits on request. UpdateRecord has the registered controls write their
 * pending input into the record.
 */
#include "norvane/edit/data_source.h"

#include <algorithm>

namespace norvane {

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource() {
    if (table_) table_->RemoveListener(this);
}

void TDataSource::SetDataSet(db::Table* table) {
    if (table == table_) return;
    if (table_) table_->RemoveListener(this);
    table_ = table;
    if (table_) table_->AddListener(this);
    emit dataSetChanged();
}

db::DataSetState TDataSource::State() const { return table_ ? table_->State() : db::DataSetState::Inactive; }

db::Field* TDataSource::FindField(const std::string& name) const {
    if (!table_ || !table_->Active() || name.empty()) return nullptr;
    return table_->FindField(name);
}

void TDataSource::UpdateRecord() {
    if (!table_ || !IsEditing(table_->State())) return;
    // Copy: a control may unregister while writing (its form closing).
    const std::vector<DataControl*> controls = controls_;
    for (DataControl* c : controls) c->UpdateData();
}

// True means the record can be changed now: it was already being edited, or has just left Browse.
// With AutoEdit off, a table in Browse stays there.
bool TDataSource::Edit() {
    if (!table_ || !table_->Active()) return false;
    if (IsEditing(table_->State())) return true;
    if (!AutoEdit || table_->State() != db::DataSetState::Browse) return false;
    table_->Edit();
    return IsEditing(table_->State());
}

void TDataSource::Register(DataControl* c) {
    // Registering twice has no effect, so UpdateRecord calls a control once.
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) controls_.push_back(c);
}

void TDataSource::Unregister(DataControl* c) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

}  // namespace norvane
