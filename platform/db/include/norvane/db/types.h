#pragma once
// Plain descriptions of tables, fields and indexes, and the value a record slot holds.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "norvane/db/api.h"

namespace norvane::db {

// Logical field types of the company tables. Storage in SQLite:
// String/Memo TEXT, Integer/AutoInc/Date/Boolean INTEGER, Float/Money/Timestamp REAL.
enum class FieldType {
    Unknown,    // in a field declaration: take the table's own type
    String,     // size = characters (not bytes)
    Integer,    // signed 32-bit
    Float,      // double
    Money,      // double on disk, read and written as norvane::Currency too
    Date,       // day number (norvane::TDate)
    Timestamp,  // day number + fraction of the day (norvane::TDateTime)
    Boolean,
    Memo,     // size = characters kept "in the record"; the text itself is unbounded
    AutoInc,  // read-only, set by the engine on insert
};

// How the coming reads go through a database's data, so that the engine can
// keep what helps: a table read once from end to end (an export) gains
// nothing from pages kept at hand, which would only grow the program's memory.
enum class ReadPattern { Mixed, OnceThrough };

NORVANE_DB_API const char* FieldTypeName(FieldType t);

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // String and Memo only
    bool required = false;
};

struct IndexDef {
    std::string name;                 // empty for the primary index
    std::vector<std::string> fields;  // in key order
    bool primary = false;
    bool unique = false;  // primary implies unique
    bool caseInsensitive = false;
};

struct TableDef {
    std::string name;  // "cli.DB": extension and case do not matter
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
};

// One slot of a record: null, whole number, real number or text.
class NORVANE_DB_API Value {
public:
    Value() = default;
    Value(std::int64_t v) : v_(v) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}

    bool isNull() const { return v_.index() == 0; }
    bool isInt() const { return v_.index() == 1; }
    bool isReal() const { return v_.index() == 2; }
    bool isText() const { return v_.index() == 3; }
    std::int64_t asInt() const;  // text parsed, real truncated, null 0
    double asReal() const;       // null 0
    std::string asText() const;  // null ""
    // The held text without a copy; nullptr unless isText().
    const std::string* textIf() const { return std::get_if<3>(&v_); }
    friend bool operator==(const Value&, const Value&) = default;

    // In-place setters that keep a held string's buffer (rows are refilled often).
    void setNull() { v_.emplace<0>(); }
    void setInt(std::int64_t v) { v_.emplace<1>(v); }
    void setReal(double v) { v_.emplace<2>(v); }
    void setText(const char* p, std::size_t n) {
        if (auto* s = std::get_if<3>(&v_))
            s->assign(p, n);
        else
            v_.emplace<3>(p, n);
    }

private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

using Row = std::vector<Value>;

}  // namespace norvane::db
