#pragma once
// A field of a cursor: a view on one slot of the cursor's current record.
// Values are read from and written to the record the cursor stands on (or the
// candidate record while a filter or calculation runs).
#include <functional>
#include <optional>
#include <string>

#include "norvane/db/api.h"
#include "norvane/db/types.h"
#include "norvane/rtl/currency.h"
#include "norvane/rtl/date.h"

namespace norvane::db {

class Table;

// What a field declaration asks of the table: a stored field (type Unknown
// takes the table's type) or a calculated one that exists only in the cursor.
struct FieldDecl {
    std::string name;
    FieldType type = FieldType::Unknown;
    int size = 0;
    bool calculated = false;
};

class NORVANE_DB_API Field {
public:
    Field(Table& table, FieldDef def, int slot, bool calculated);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    Table& DataSet() const { return table_; }
    const std::string& FieldName() const { return def_.name; }
    FieldType DataType() const { return def_.type; }
    int Size() const { return def_.size; }
    int Index() const { return index_; }  // position among the cursor's fields
    bool Calculated() const { return calculated_; }

    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    std::string DisplayLabel;
    // Pictures of the process formats (rtl formats.h): "#,##0.00" for numbers,
    // "dd/mm/yyyy" for dates. Texts without one follow the process formats.
    std::string DisplayFormat;
    std::string EditFormat;
    std::string EditMask;  // kept for the data-bound controls; not applied here

    bool IsNull() const;
    void Clear();  // sets null

    std::string AsString() const;  // null ""; Boolean "True"/"False"; dates by the process's short date format
    std::int32_t AsInteger() const;
    double AsFloat() const;
    norvane::Currency AsCurrency() const;  // Money rounds the stored double to ten-thousandths
    norvane::TDate AsDate() const;
    norvane::TDateTime AsDateTime() const;
    bool AsBoolean() const;
    Value AsValue() const;

    // Setters need the cursor in Insert or Edit (or a calculated field during
    // OnCalcFields). Strings longer than Size characters are cut at Size
    // characters (UTF-8 aware), as a fixed-width field would keep them.
    void SetAsString(const std::string& v);
    void SetAsInteger(std::int32_t v);
    void SetAsFloat(double v);
    void SetAsCurrency(norvane::Currency v);
    void SetAsDate(norvane::TDate v);
    void SetAsDateTime(norvane::TDateTime v);
    void SetAsBoolean(bool v);
    void SetValue(const Value& v);

    // Text as shown while browsing (DisplayFormat) and while editing (EditFormat).
    std::string DisplayText() const;
    std::string Text() const;
    // Text typed by the user; goes through the text handler when one is set,
    // else parses by type (EConvertError for text that is not a number/date).
    void SetText(const std::string& text);

    // A field class of a module replaces the text conversions here (the client
    // table's currency field reads a trailing minus, for example).
    std::function<void(Field&, const std::string&)> setTextHandler;
    std::function<std::string(const Field&, bool displayText)> getTextHandler;
    // Called after the value changed through any setter.
    std::function<void(Field&)> OnChange;

    // Default conversions, for handlers that want to fall back to them.
    void DefaultSetText(const std::string& text);
    std::string DefaultGetText(bool displayText) const;

private:
    friend class Table;  // places the field in its cursor's record
    int slot() const { return slot_; }
    void setIndex(int i) { index_ = i; }
    void rebind(FieldDef def, int slot) {
        def_ = std::move(def);
        slot_ = slot;
    }
    void store(Value v);
    Table& table_;
    FieldDef def_;
    int slot_;
    int index_ = 0;
    bool calculated_;
};

// Counts UTF-8 characters.
NORVANE_DB_API int Utf8Length(const std::string& s);
NORVANE_DB_API std::string Utf8Left(const std::string& s, int chars);

}  // namespace norvane::db
