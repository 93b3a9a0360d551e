#pragma once
// A report data set over a cursor of the data engine. The cursor's own filter,
// range and master link decide which records the walk visits.
#include "norvane/db/table.h"
#include "norvane/report/api.h"
#include "norvane/report/dataset.h"

namespace norvane::report {

class NORVANE_REPORT_API TableDataset : public Dataset {
public:
    explicit TableDataset(db::Table& table) : table_(table) {}
    void First() override { table_.First(); }
    void Next() override { table_.Next(); }
    bool Eof() const override { return !table_.Active() || table_.Eof(); }
    int RecordCount() const override { return table_.Active() ? table_.RecordCount() : 0; }
    bool HasField(std::string_view field) const override;
    // The field's display text; "" for a field the table does not have or when
    // the cursor is closed or past its last record.
    std::string DisplayText(std::string_view field) const override;
    db::Table& table() const { return table_; }

private:
    db::Table& table_;
};

}  // namespace norvane::report
