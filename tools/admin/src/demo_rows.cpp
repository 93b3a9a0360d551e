#include "demo_rows.h"

namespace norvane::admin {

void FieldValue::WriteTo(db::Field& f) const {
    switch (kind_) {
        case Text:
            f.SetAsString(text_);
            break;
        case Int:
            f.SetAsInteger(int_);
            break;
        case Real:
            f.SetAsFloat(real_);
            break;
        case Bool:
            f.SetAsBoolean(int_ != 0);
            break;
        case Money:
            f.SetAsCurrency(money_);
            break;
        case Date:
            f.SetAsDate(int_);
            break;
        case Time:
            f.SetAsDateTime(real_);
            break;
    }
}

RowWriter::RowWriter(const std::string& directory, const std::string& table) : table_("demo") {
    table_.SetDatabaseName(directory);
    table_.SetTableName(table);
    table_.Open();
    database_ = table_.database();
    database_->StartTransaction();
}

RowWriter::~RowWriter() {
    if (table_.Active() && table_.State() != db::DataSetState::Browse) table_.Cancel();
    if (database_->InTransaction()) database_->Rollback();
    table_.Close();
}

void RowWriter::Add(std::initializer_list<std::pair<const char*, FieldValue>> values) {
    table_.Append();
    for (const auto& [name, value] : values) value.WriteTo(table_.FieldByName(name));
    table_.Post();
    ++count_;
}

void RowWriter::Commit() { database_->Commit(); }

}  // namespace norvane::admin
