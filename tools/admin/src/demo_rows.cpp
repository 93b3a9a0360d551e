/*
 * Converts C++ values into what a table's fields store and loads them in bulk, one transaction per
 * RowWriter. Add finds each named field in the table's definition, converts its value through
 * FieldValue::Stored and passes the full row to the load; Commit ends the load and then the
 * transaction. A writer dropped before Commit undoes its rows. An unknown field name, or text
 * meant for a field of another type, throws std::logic_error.
 */
#include "demo_rows.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "norvane/rtl/formats.h"

namespace norvane::admin {

namespace {

using db::FieldType;

bool IsText(FieldType t) { return t == FieldType::String || t == FieldType::Memo || t == FieldType::Unknown; }

// Fifteen significant digits keep a decimal such as 9.975 as "9.975" in text, without binary
// rounding noise. Dates drop the time of day with floor, so -1.25 becomes day -2, not -1; integers
// round to nearest, with halves away from zero.
db::Value RealAs(double v, FieldType t) {
    if (IsText(t)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return db::Value(std::string(buf));
    }
    if (t == FieldType::Date) return db::Value(static_cast<std::int64_t>(std::floor(v)));
    if (t == FieldType::Integer || t == FieldType::AutoInc || t == FieldType::Boolean)
        return db::Value(static_cast<std::int64_t>(std::llround(v)));
    return db::Value(v);
}

bool SameName(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both names must end together, or "Comp" would match "Comp_Code".
    return i == a.size() && !b[i];
}

}  // namespace

// The value's kind and the field's type together choose the result: the int 30 becomes "30" in a
// text field, 30.0 in a Float and 1 in a Boolean.
db::Value FieldValue::Stored(const db::FieldDef& f) const {
    const FieldType t = f.type;
    switch (kind_) {
        case Text:
            if (!IsText(t))
                throw std::logic_error("demo: text \"" + text_ + "\" for the field " + f.name + " of another type");
            return db::Value(text_);
        case Int:
            if (IsText(t)) return db::Value(std::to_string(int_));
            if (t == FieldType::Float || t == FieldType::Money || t == FieldType::Timestamp)
                return db::Value(static_cast<double>(int_));
            return db::Value(t == FieldType::Boolean ? std::int64_t(int_ != 0) : std::int64_t(int_));
        case Real:
            return RealAs(real_, t);
        case Bool:
            if (IsText(t)) return db::Value(std::string(int_ ? "True" : "False"));
            return db::Value(int_ != 0);
        case Money:
            if (IsText(t)) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.4f", money_.toDouble());
                return db::Value(std::string(buf));
            }
            return RealAs(money_.toDouble(), t);
        case Date:
            if (IsText(t)) return db::Value(DateToStr(int_));
            if (t == FieldType::Timestamp || t == FieldType::Float) return db::Value(static_cast<double>(int_));
            return db::Value(std::int64_t(int_));
        case Time:
            if (t == FieldType::Date) return db::Value(static_cast<std::int64_t>(std::floor(real_)));
            return RealAs(real_, t);
    }
    return {};
}

RowWriter::RowWriter(const std::string& directory, const std::string& table)
    : database_(&db::Session::Default().Resolve(directory)) {
    database_->StartTransaction();
    try {
        load_.emplace(*database_, table);
    } catch (...) {
        // The destructor doesn't run when a constructor throws, so the transaction just started
        // has to be undone here.
        database_->Rollback();
        throw;
    }
    row_.resize(load_->Definition().fields.size());
}

RowWriter::~RowWriter() {
    // The load goes before the rollback because it works on that database. Errors are swallowed
    // since a destructor must not throw.
    load_.reset();
    try {
        if (database_->InTransaction()) database_->Rollback();
    } catch (...) {}
}

void RowWriter::Add(std::initializer_list<std::pair<const char*, FieldValue>> values) {
    const auto& fields = load_->Definition().fields;
    // The row buffer is reused between calls; without this, fields not named now would keep the
    // previous row's values.
    for (auto& v : row_) v.setNull();
    for (const auto& [name, value] : values) {
        std::size_t k = 0;
        while (k < fields.size() && !SameName(fields[k].name, name)) ++k;
        if (k == fields.size())
            throw std::logic_error(std::string("demo: no field ") + name + " in " + load_->Definition().name);
        row_[k] = value.Stored(fields[k]);
    }
    load_->Add(row_, count_ + 1);
    ++count_;
}

void RowWriter::Commit() {
    // The load must finish before the transaction commits. Afterwards load_ is empty, so Add and
    // Commit must not be called again on this writer.
    load_->Finish();
    load_.reset();
    database_->Commit();
}

}  // namespace norvane::admin
