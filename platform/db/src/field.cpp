/*
 * Converts between the value in a table's slot and the type a caller asks for or supplies. A field
 * keeps no value of its own: readers fetch the slot from the table, and setters end in store,
 * which hands the new value to the table. The field's declared type decides the form stored, so
 * setters convert before storing while readers also cope with text found in a slot. Program
 * strings go through AsString and SetAsString; what a user sees or types goes through DisplayText,
 * Text and SetText, where handlers and the user's formats apply.
 */
#include "norvane/db/field.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "connection.h"
#include "norvane/db/errors.h"
#include "norvane/db/table.h"
#include "norvane/rtl/formats.h"

namespace norvane::db {

namespace {

// Strips spaces and tabs only; text made of nothing else becomes empty, which the callers take as
// no value.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Accepts a whole decimal number and nothing after it: " 12 " gives 12, while "12.5" stops at the
// dot and gives nothing.
std::optional<std::int64_t> ParseInt(const std::string& in) {
    std::string s = Trim(in);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // make a good number look out of range.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return std::nullopt;
    return v;
}

// Program values always use a dot.
std::optional<double> ParseReal(const std::string& in) {
    std::string s = Trim(in);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The finite test turns away "inf" and "nan", which strtod accepts, and numbers too large for
    // a double such as "1e999".
    if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Case and outer blanks do not matter, and French words count too. An unknown word gives an empty
// result, so each caller decides whether that is false or an error.
std::optional<bool> ParseBool(const std::string& in) {
    std::string s = Lower(Trim(in));
    if (s == "true" || s == "t" || s == "yes" || s == "y" || s == "1" || s == "vrai" || s == "oui") return true;
    if (s == "false" || s == "f" || s == "no" || s == "n" || s == "0" || s == "faux" || s == "non") return false;
    return std::nullopt;
}

// A date typed by the user: the short date format first, then year-month-day.
std::optional<TDate> ParseUserDate(const std::string& s) {
    if (auto d = norvane::TryStrToDate(s, norvane::Formats().ShortDateFormat)) return d;
    return norvane::TryStrToDate(s, "yyyy/mm/dd");
}

// Currency is held as an integer count of 1/kScale units; llround takes halves away from zero, so
// a small binary error in the double does not drop a unit.
std::int64_t RoundToRaw(double v) { return std::llround(v * norvane::Currency::kScale); }

// The types whose slots hold an integer. Date is among them, so a setter that wants to cut off the
// time must handle Date before asking this.
bool IsIntType(FieldType t) {
    return t == FieldType::Integer || t == FieldType::AutoInc || t == FieldType::Date || t == FieldType::Boolean;
}

}  // namespace

Field::Field(Table& table, FieldDef def, int slot, bool calculated)
    : table_(table), def_(std::move(def)), slot_(slot), calculated_(calculated) {}

bool Field::IsNull() const { return table_.slotValue(slot_).isNull(); }

void Field::Clear() { store(Value()); }

Value Field::AsValue() const { return table_.slotValue(slot_); }

// The setters' one way into the table, which receives the field itself and not just its slot
// number.
void Field::store(Value v) { table_.setSlotValue(*this, std::move(v)); }

std::string Field::AsString() const {
    const Value& v = table_.slotValue(slot_);
    // Text in a text field is returned as it stands, before the null test and the switch.
    if (const std::string* text = v.textIf()) {
        if (def_.type == FieldType::String || def_.type == FieldType::Memo) return *text;
    }
    if (v.isNull()) return {};
    switch (def_.type) {
        case FieldType::Date:
            return norvane::DateToStr(static_cast<TDate>(v.asInt()));
        case FieldType::Timestamp:
            return norvane::FormatDateTime(norvane::Formats().ShortDateFormat + " hh:nn:ss", v.asReal());
        case FieldType::Boolean:
            return v.asInt() ? "True" : "False";
        case FieldType::Integer:
        case FieldType::AutoInc:
            return std::to_string(v.asInt());
        case FieldType::Float:
        case FieldType::Money: {
            char buf[40];
            // Fifteen significant digits hide binary noise: 0.1 prints as "0.1", where seventeen
            // would give "0.10000000000000001". The longest result fits easily in the buffer.
            std::snprintf(buf, sizeof buf, "%.15g", v.asReal());
            return buf;
        }
        default:
            return v.asText();
    }
}

// Null reads as 0. Text is tried as a whole number first, then as a real that is rounded, so "2.5"
// gives 3; text that is neither throws.
std::int32_t Field::AsInteger() const {
    const Value& v = table_.slotValue(slot_);
    if (v.isNull()) return 0;
    if (v.isText()) {
        // An unknown word in a Boolean field counts as 0 here, whereas AsBoolean throws for it.
        if (def_.type == FieldType::Boolean) return ParseBool(v.asText()).value_or(false);
        auto n = ParseInt(v.asText());
        if (!n) {
            auto r = ParseReal(v.asText());
            if (!r) throw norvane::EConvertError("'" + v.asText() + "' is not a valid integer value");
            return static_cast<std::int32_t>(std::llround(*r));
        }
        return static_cast<std::int32_t>(*n);
    }
    if (v.isReal()) return static_cast<std::int32_t>(std::llround(v.asReal()));
    return static_cast<std::int32_t>(v.asInt());
}

double Field::AsFloat() const {
    const Value& v = table_.slotValue(slot_);
    if (v.isNull()) return 0.0;
    if (v.isText()) {
        auto r = ParseReal(v.asText());
        if (!r) throw norvane::EConvertError("'" + v.asText() + "' is not a valid floating point value");
        return *r;
    }
    return v.asReal();
}

norvane::Currency Field::AsCurrency() const {
    const Value& v = table_.slotValue(slot_);
    if (v.isReal()) return norvane::Currency::FromRaw(RoundToRaw(v.asReal()));
    if (v.isNull()) return {};
    // Integers are scaled without passing through a double, so no rounding takes place.
    if (v.isInt()) return norvane::Currency::FromRaw(v.asInt() * norvane::Currency::kScale);
    // What remains is text: AsFloat parses it with a dot and throws when it is no number.
    return norvane::Currency::FromRaw(RoundToRaw(AsFloat()));
}

norvane::TDate Field::AsDate() const {
    const Value& v = table_.slotValue(slot_);
    if (v.isNull()) return 0;
    if (v.isText()) {
        auto d = ParseUserDate(v.asText());
        if (!d) throw norvane::EConvertError("'" + v.asText() + "' is not a valid date");
        return *d;
    }
    // The whole part is the day and the fraction the time: 45000.75 gives 45000. Floor also goes
    // down below zero, so -0.5 gives -1 where a plain cast would give 0.
    return static_cast<TDate>(std::floor(v.asReal()));
}

norvane::TDateTime Field::AsDateTime() const {
    const Value& v = table_.slotValue(slot_);
    if (v.isNull()) return 0.0;
    // Text is read as a date alone, so the result falls on a whole day.
    if (v.isText()) return AsDate();
    return v.asReal();
}

bool Field::AsBoolean() const {
    const Value& v = table_.slotValue(slot_);
    if (v.isNull()) return false;
    if (v.isText()) {
        auto b = ParseBool(v.asText());
        if (!b) throw norvane::EConvertError("'" + v.asText() + "' is not a valid boolean value");
        return *b;
    }
    return v.asReal() != 0.0;
}

// Chooses by the field's type, not the value's, so that the slot receives the form the readers
// expect. Text for a field of another type is parsed by SetAsString and may throw; null clears
// whatever the type.
void Field::SetValue(const Value& v) {
    if (v.isNull()) return Clear();
    switch (def_.type) {
        case FieldType::String:
        case FieldType::Memo:
            return SetAsString(v.asText());
        case FieldType::Float:
        case FieldType::Money:
        case FieldType::Timestamp:
            if (v.isText()) return SetAsString(v.asText());
            return store(Value(v.asReal()));
        case FieldType::Unknown:
            return store(v);
        default:
            if (v.isText()) return SetAsString(v.asText());
            if (v.isReal()) return store(Value(static_cast<std::int64_t>(std::llround(v.asReal()))));
            // A Boolean keeps only 0 or 1: an integer 7 is stored as 1.
            return store(Value(def_.type == FieldType::Boolean ? std::int64_t(v.asInt() != 0) : v.asInt()));
    }
}

// Blank text clears a number, date or Boolean, but a String or Memo keeps it as text. Parsing
// comes before store, so text that fails throws and leaves the slot as it was.
void Field::SetAsString(const std::string& s) {
    switch (def_.type) {
        // A size of 0 or less sets no limit.
        case FieldType::String:
            // A fixed-width field keeps its first Size characters, as it always has.
            return store(Value(def_.size > 0 ? Utf8Left(s, def_.size) : s));
        case FieldType::Memo:
        case FieldType::Unknown:
            return store(Value(s));
        case FieldType::Integer:
        case FieldType::AutoInc: {
            if (Trim(s).empty()) return Clear();
            // Stricter than reading with AsInteger: "2.5" is refused here, not rounded.
            auto n = ParseInt(s);
            if (!n) throw norvane::EConvertError("'" + s + "' is not a valid integer value");
            return store(Value(*n));
        }
        case FieldType::Float:
        case FieldType::Money: {
            if (Trim(s).empty()) return Clear();
            auto r = ParseReal(s);
            if (!r) throw norvane::EConvertError("'" + s + "' is not a valid floating point value");
            return store(Value(*r));
        }
        case FieldType::Date:
        case FieldType::Timestamp: {
            if (Trim(s).empty()) return Clear();
            auto d = ParseUserDate(s);
            if (!d) throw norvane::EConvertError("'" + s + "' is not a valid date");
            // A Date slot takes an integer and a Timestamp slot a double, here with no fraction,
            // which is midnight.
            return def_.type == FieldType::Date ? store(Value(static_cast<std::int64_t>(*d)))
                                                : store(Value(static_cast<double>(*d)));
        }
        case FieldType::Boolean: {
            if (Trim(s).empty()) return Clear();
            auto b = ParseBool(s);
            if (!b) throw norvane::EConvertError("'" + s + "' is not a valid boolean value");
            return store(Value(*b));
        }
    }
}

void Field::SetAsInteger(std::int32_t v) {
    // Text fields go through SetAsString so that the size limit applies to the digits too.
    if (def_.type == FieldType::String || def_.type == FieldType::Memo) return SetAsString(std::to_string(v));
    if (IsIntType(def_.type))
        return store(Value(def_.type == FieldType::Boolean ? std::int64_t(v != 0) : std::int64_t(v)));
    store(Value(static_cast<double>(v)));
}

void Field::SetAsFloat(double v) {
    if (def_.type == FieldType::String || def_.type == FieldType::Memo) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return SetAsString(buf);
    }
    // Must come before the IsIntType test, which is true for Date as well: 45000.75 stays on day
    // 45000, where rounding would move it to 45001.
    if (def_.type == FieldType::Date) return store(Value(static_cast<std::int64_t>(std::floor(v))));
    if (IsIntType(def_.type)) return store(Value(static_cast<std::int64_t>(std::llround(v))));
    store(Value(v));
}

void Field::SetAsCurrency(norvane::Currency v) {
    if (def_.type == FieldType::String || def_.type == FieldType::Memo) {
        char buf[40];
        // Text gets four decimals whatever the amount: 12.5 becomes "12.5000".
        std::snprintf(buf, sizeof buf, "%.4f", v.toDouble());
        return SetAsString(buf);
    }
    SetAsFloat(v.toDouble());
}

void Field::SetAsDate(norvane::TDate v) {
    if (def_.type == FieldType::String || def_.type == FieldType::Memo) return SetAsString(norvane::DateToStr(v));
    if (def_.type == FieldType::Timestamp || def_.type == FieldType::Float) return store(Value(static_cast<double>(v)));
    store(Value(static_cast<std::int64_t>(v)));
}

void Field::SetAsDateTime(norvane::TDateTime v) {
    if (def_.type == FieldType::Date) return store(Value(static_cast<std::int64_t>(std::floor(v))));
    if (def_.type == FieldType::Timestamp || def_.type == FieldType::Float) return store(Value(v));
    SetAsFloat(v);
}

void Field::SetAsBoolean(bool v) {
    if (def_.type == FieldType::String || def_.type == FieldType::Memo) return SetAsString(v ? "True" : "False");
    store(Value(v));
}

// The text without a handler: the display form, or the form for editing. Null gives empty text
// before any format is used, since the readers below would turn it into a 0. Types that reach the
// default ignore both formats.
std::string Field::DefaultGetText(bool display) const {
    const Value& v = table_.slotValue(slot_);
    if (v.isNull()) return {};
    const std::string& fmt = display ? DisplayFormat : EditFormat;
    switch (def_.type) {
        case FieldType::Integer:
        case FieldType::AutoInc:
        case FieldType::Float:
            if (!fmt.empty()) return norvane::FormatFloat(fmt, AsFloat());
            return AsString();
        case FieldType::Money:
            if (!fmt.empty()) return norvane::FormatCurr(fmt, AsCurrency());
            // Without a format, an amount is shown in the currency style but edited as a plain
            // number with two decimals.
            if (display) return norvane::CurrToStrF(AsCurrency());
            return norvane::FormatCurr("0.00", AsCurrency());
        case FieldType::Date:
            // EditFormat has no effect on dates; their edit text comes from AsString.
            if (display && !fmt.empty()) return norvane::FormatDateTime(fmt, AsDate());
            return AsString();
        default:
            return AsString();
    }
}

std::string Field::DisplayText() const {
    // The handler replaces the default text entirely; true asks for display, false for editing. A
    // handler that wants the usual text must call DefaultGetText, because calling DisplayText
    // would come straight back to it.
    if (getTextHandler) return getTextHandler(*this, true);
    return DefaultGetText(true);
}

std::string Field::Text() const {
    if (getTextHandler) return getTextHandler(*this, false);
    return DefaultGetText(false);
}

void Field::SetText(const std::string& text) {
    // The handler takes over the storing as well: nothing is written unless it does so, for
    // instance through DefaultSetText.
    if (setTextHandler) return setTextHandler(*this, text);
    DefaultSetText(text);
}

// Reads what a user typed. Float and Money follow the user's separators, unlike SetAsString, which
// expects a dot; the other types are passed on to it. Error messages quote the text as typed, not
// the stripped copy.
void Field::DefaultSetText(const std::string& text) {
    if (Trim(text).empty() && def_.type != FieldType::String && def_.type != FieldType::Memo) return Clear();
    if (def_.type == FieldType::Float || def_.type == FieldType::Money) {
        // Typed amounts may carry the currency symbol and thousands separators.
        const norvane::FormatSettings& f = norvane::Formats();
        std::string t = text;
        // An empty symbol would be found at position 0 for ever, and the loop would not end. The
        // symbol goes before the separators because it may contain one: with "." for thousands,
        // "Fr." would otherwise lose its dot and no longer match.
        if (!f.CurrencyString.empty())
            for (auto p = t.find(f.CurrencyString); p != std::string::npos; p = t.find(f.CurrencyString))
                t.erase(p, f.CurrencyString.size());
        // When both separators are the same character, removing it would also remove the decimal
        // mark and turn "12,5" into 125.
        if (f.ThousandSeparator != f.DecimalSeparator)
            t.erase(std::remove(t.begin(), t.end(), f.ThousandSeparator), t.end());
        if (def_.type == FieldType::Money) {
            // With a comma for decimals, a space for thousands and "EUR" as symbol, "1 234,50 EUR"
            // arrives here as "1234,50".
            auto c = norvane::TryStrToCurr(Trim(t));
            if (!c) throw norvane::EConvertError("'" + text + "' is not a valid floating point value");
            return SetAsCurrency(*c);
        }
        auto r = norvane::TryStrToFloat(Trim(t));
        if (!r) throw norvane::EConvertError("'" + text + "' is not a valid floating point value");
        return store(Value(*r));
    }
    SetAsString(text);
}

}  // namespace norvane::db
