#pragma once
// Writing rows of the demo through the engine's bulk load, inside one
// transaction per table.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "norvane/db/db.h"
#include "norvane/rtl/currency.h"
#include "norvane/rtl/date.h"

namespace norvane::admin {

struct Day {
    TDate value;
};
struct Stamp {
    TDateTime value;
};

// One value for a field, written with the setter of its kind.
class FieldValue {
public:
    FieldValue(const char* v) : kind_(Text), text_(v) {}
    FieldValue(std::string v) : kind_(Text), text_(std::move(v)) {}
    FieldValue(int v) : kind_(Int), int_(v) {}
    FieldValue(double v) : kind_(Real), real_(v) {}
    FieldValue(bool v) : kind_(Bool), int_(v ? 1 : 0) {}
    FieldValue(Currency v) : kind_(Money), money_(v) {}
    FieldValue(Day v) : kind_(Date), int_(v.value) {}
    FieldValue(Stamp v) : kind_(Time), real_(v.value) {}
    // The value as a field of that type keeps it (what the field's setter of
    // this kind would store).
    db::Value Stored(const db::FieldDef& f) const;

private:
    enum Kind { Text, Int, Real, Bool, Money, Date, Time } kind_;
    std::string text_;
    int int_ = 0;
    double real_ = 0;
    Currency money_;
};

class RowWriter {
public:
    RowWriter(const std::string& directory, const std::string& table);
    ~RowWriter();
    void Add(std::initializer_list<std::pair<const char*, FieldValue>> values);
    void Commit();
    int count() const { return count_; }

private:
    db::Database* database_;
    std::optional<db::BulkLoad> load_;
    db::Row row_;
    int count_ = 0;
};

}  // namespace norvane::admin
