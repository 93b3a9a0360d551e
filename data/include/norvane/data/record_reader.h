#pragma once
// Reads a table's current record into a plain struct, and writes one back, by
// a list of bindings (table field ↔ struct member) declared once per struct in
// readers.cpp. The reader finds its fields by name when it first meets an open
// table and keeps them: a statement run reads a million transactions, and
// looking each field up by name on every record would repeat that work
// millions of times.
// It looks them up again only when the table's fields are not those it found
// (another table, or the table closed and opened on other fields).
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "norvane/db/field.h"
#include "norvane/db/table.h"
#include "norvane/db/types.h"
#include "norvane/rtl/currency.h"
#include "norvane/rtl/date.h"

namespace norvane::data {

// One member of a record and the table field it comes from.
template <class Record>
struct FieldBinding {
    const char* field;  // as the table definition names it
    void (*read)(const db::Field&, Record&);
    void (*write)(db::Field&, const Record&);
    bool (*fits)(db::FieldType);  // whether the member's type can hold the field's
    bool optional;                // a table without the field leaves the member at its default
};

namespace member {

// How a member is read from and written to its field. An empty text reads as
// "", an empty number as 0, an empty optional integer or date as std::nullopt.
// (A date is a day number, so date members name their codec: BindDate.)
struct Text {
    using Type = std::string;
    static Type Get(const db::Field& f) { return f.AsString(); }
    static void Put(db::Field& f, const Type& v) { f.SetAsString(v); }
    static bool Fits(db::FieldType t) { return t == db::FieldType::String || t == db::FieldType::Memo; }
};
struct Flag {
    using Type = bool;
    static Type Get(const db::Field& f) { return f.AsBoolean(); }
    static void Put(db::Field& f, Type v) { f.SetAsBoolean(v); }
    static bool Fits(db::FieldType t) { return t == db::FieldType::Boolean; }
};
struct Int {
    using Type = std::int32_t;
    static Type Get(const db::Field& f) { return f.AsInteger(); }
    static void Put(db::Field& f, Type v) { f.SetAsInteger(v); }
    static bool Fits(db::FieldType t) { return t == db::FieldType::Integer || t == db::FieldType::AutoInc; }
};
struct OptionalInt {
    using Type = std::optional<std::int32_t>;
    static Type Get(const db::Field& f) { return f.IsNull() ? std::nullopt : Type(f.AsInteger()); }
    static void Put(db::Field& f, const Type& v) {
        if (v)
            f.SetAsInteger(*v);
        else
            f.Clear();
    }
    static bool Fits(db::FieldType t) { return Int::Fits(t); }
};
struct Money {
    using Type = Currency;
    static Type Get(const db::Field& f) { return f.AsCurrency(); }
    static void Put(db::Field& f, Type v) { f.SetAsCurrency(v); }
    static bool Fits(db::FieldType t) { return t == db::FieldType::Money; }
};
struct Float {
    using Type = double;
    static Type Get(const db::Field& f) { return f.AsFloat(); }
    static void Put(db::Field& f, Type v) { f.SetAsFloat(v); }
    static bool Fits(db::FieldType t) { return t == db::FieldType::Float; }
};
struct OptionalDate {
    using Type = std::optional<TDate>;
    static Type Get(const db::Field& f) { return f.IsNull() ? std::nullopt : Type(f.AsDate()); }
    static void Put(db::Field& f, const Type& v) {
        if (v)
            f.SetAsDate(*v);
        else
            f.Clear();
    }
    static bool Fits(db::FieldType t) { return t == db::FieldType::Date; }
};

template <class T>
struct CodecOf;
template <>
struct CodecOf<std::string> : Text {};
template <>
struct CodecOf<bool> : Flag {};
template <>
struct CodecOf<std::int32_t> : Int {};
template <>
struct CodecOf<std::optional<std::int32_t>> : OptionalInt {};
template <>
struct CodecOf<Currency> : Money {};
template <>
struct CodecOf<double> : Float {};

template <class T>
struct Pointer;
template <class C, class T>
struct Pointer<T C::*> {
    using Type = T;
};

template <class Codec, auto M, class Record>
void Read(const db::Field& f, Record& r) {
    r.*M = Codec::Get(f);
}

// Changes the field only when reading it would give another value, so that
// writing a record back does not mark unchanged fields as changed.
template <class Codec, auto M, class Record>
void Write(db::Field& f, const Record& r) {
    if (!(Codec::Get(f) == r.*M)) Codec::Put(f, r.*M);
}

template <class Codec, auto M, class Record>
constexpr FieldBinding<Record> Binding(const char* field, bool optional) {
    return {field, &Read<Codec, M, Record>, &Write<Codec, M, Record>, &Codec::Fits, optional};
}

}  // namespace member

// The binding of member M of Record to the field named `field`, read as the
// member's type says (text, flag, integer, optional integer, money, float).
template <class Record, auto M>
constexpr FieldBinding<Record> Bind(const char* field, bool optional = false) {
    using Codec = member::CodecOf<typename member::Pointer<decltype(M)>::Type>;
    return member::Binding<Codec, M, Record>(field, optional);
}

// The binding of an optional date member (a day number) to a date field.
template <class Record, auto M>
constexpr FieldBinding<Record> BindDate(const char* field, bool optional = false) {
    return member::Binding<member::OptionalDate, M, Record>(field, optional);
}

// What a reader reads: its table and bindings, for the check that every field
// a reader names is in the table definitions.
struct ReaderFields {
    const char* table;
    std::vector<const char*> fields;
    std::vector<bool (*)(db::FieldType)> fits;
};

// Reads all of a record's members from the fields found for its bindings,
// with each binding's read a direct call (the bindings are a constant array).
template <class Record, const auto& Bindings>
void ReadBound(db::Field* const* fields, Record& r) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((fields[I] ? Bindings[I].read(*fields[I], r) : void()), ...); }
    (std::make_index_sequence<std::size(Bindings)>{});
}

template <class Record>
class RecordReader {
public:
    using ReadAll = void (*)(db::Field* const*, Record&);

    RecordReader(const char* table, std::span<const FieldBinding<Record>> bindings, ReadAll readAll)
        : table_(table), bindings_(bindings), readAll_(readAll) {}

    Record Read(const db::Table& t) {
        Record r{};
        ReadInto(t, r);
        return r;
    }

    // Fills the bound members of `r` from the current record; a field the
    // table lacks is an engine error naming it, unless the binding is optional.
    void ReadInto(const db::Table& t, Record& r) { readAll_(Resolve(t).data(), r); }

    // Appends every record of the table, from its first, to `out`. The fields
    // are checked once for the walk: they cannot change while it moves.
    void ReadRows(db::Table& t, std::vector<Record>& out) {
        t.First();
        if (t.Eof()) return;
        Resolve(t);
        for (; !t.Eof(); t.Next()) readAll_(fields_.data(), out.emplace_back());
    }

    // Writes the bound members back into the record being inserted or edited,
    // each only where it differs from what the field holds.
    void Write(const Record& r, db::Table& t) {
        const auto& fields = Resolve(t);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i]) bindings_[i].write(*fields[i], r);
    }

    ReaderFields Fields() const {
        ReaderFields out{table_, {}, {}};
        for (const auto& b : bindings_) {
            out.fields.push_back(b.field);
            out.fits.push_back(b.fits);
        }
        return out;
    }

private:
    // The fields found before are still the table's when each still stands at
    // its place among the table's fields (a field the table dropped on a later
    // open is no longer there, a kept one is the same object).
    bool Current(const db::Table& t) const {
        if (table_seen_ != &t || count_ != t.FieldCount() || fields_.empty()) return false;
        const auto& all = t.Fields();
        for (db::Field* f : fields_)
            if (f && (f->Index() >= count_ || all[static_cast<std::size_t>(f->Index())].get() != f)) return false;
        return true;
    }

    const std::vector<db::Field*>& Resolve(const db::Table& t) {
        if (Current(t)) return fields_;
        std::vector<db::Field*> found;
        found.reserve(bindings_.size());
        for (const auto& b : bindings_) found.push_back(b.optional ? t.FindField(b.field) : &t.FieldByName(b.field));
        fields_ = std::move(found);
        table_seen_ = &t;
        count_ = t.FieldCount();
        return fields_;
    }

    const char* table_;
    std::span<const FieldBinding<Record>> bindings_;
    ReadAll readAll_;
    std::vector<db::Field*> fields_;
    const db::Table* table_seen_ = nullptr;
    int count_ = -1;
};

}  // namespace norvane::data
