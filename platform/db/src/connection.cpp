/*
 * Holds the parts of a connection that are common to the engines, with the naming rules and checks
 * they rest on. createTable and addIndex first validate a definition, then bring its indexes into
 * stored form, and only then hand it to storeTable or storeIndex, so a definition that fails a
 * check is not written. Existing tables are looked up through findTable. Field and index names are
 * compared here without regard to case.
 */
#include "connection.h"

#include <time.h>

#include <algorithm>
#include <cctype>

#include "norvane/db/errors.h"

namespace norvane::db {

std::string Lower(std::string s) {
    // tolower is defined for the values of an unsigned char; a plain char may be negative, hence
    // the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool ValidIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 63) return false;
    if (std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Reduces a table name or path to its key: the folder, everything from the first dot on, and case
// are dropped, so "data/Cli.DB" gives "cli". An empty result means the name cannot be used, which
// CheckTableDef turns into an error; names with a reserved prefix end that way too.
std::string TableKey(const std::string& tableName) {
    std::string base = tableName;
    auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    auto dot = base.find('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    base = Lower(base);
    if (!ValidIdentifier(base) || base.rfind("_nv_", 0) == 0 || base.rfind("sqlite_", 0) == 0 ||
        base.rfind("pg_", 0) == 0)
        return {};
    return base;
}

std::string Quote(const std::string& identifier) {
    std::string s = "\"";
    // A quote inside the name is doubled, as SQL requires, so that it does not end the identifier.
    for (char c : identifier) s += c == '"' ? std::string("\"\"") : std::string(1, c);
    return s + "\"";
}

FieldType TypeFromName(const std::string& s) {
    static const FieldType all[] = {FieldType::String,  FieldType::Integer, FieldType::Float,
                                    FieldType::Money,   FieldType::Date,    FieldType::Timestamp,
                                    FieldType::Boolean, FieldType::Memo,    FieldType::AutoInc};
    for (FieldType t : all)
        if (s == FieldTypeName(t)) return t;
    // Unknown is not in the list, so its own name and an unrecognised one both end here.
    return FieldType::Unknown;
}

std::string JoinFields(const std::vector<std::string>& f) {
    std::string s;
    for (const auto& x : f) s += (s.empty() ? "" : ";") + x;
    return s;
}

// Reverses JoinFields: "a;b" gives a and b. A single separator at the end adds no empty field, but
// a leading or doubled one does: ";a" gives an empty name and then a.
std::vector<std::string> SplitFields(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ';') {
            out.push_back(cur);
            cur.clear();
        } else
            cur += c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Packs the three properties into bits: a stored primary index gives 1 + 2 = 3, or 7 if it also
// ignores case.
int IndexFlags(const IndexDef& d) { return (d.primary ? 1 : 0) | (d.unique ? 2 : 0) | (d.caseInsensitive ? 4 : 0); }

std::int64_t MonotonicMicros() {
    timespec ts{};
    // This clock does not follow changes of the wall clock, so the result suits measuring
    // intervals, not dates. 2 s and 5999 ns give 2000005.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The pointer leads into indexes, so it holds only while this TableInfo lives and that list is
// unchanged. Null means no primary index.
const IndexInfo* TableInfo::primary() const {
    for (const auto& i : indexes)
        if (i.def.primary) return &i;
    return nullptr;
}

const IndexInfo* TableInfo::findIndex(const std::string& name) const {
    for (const auto& i : indexes)
        if (SameText(i.def.name, name)) return &i;
    return nullptr;
}

int TableInfo::fieldIndex(const std::string& name) const {
    for (size_t i = 0; i < def.fields.size(); ++i)
        if (SameText(def.fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

void CheckIndex(const TableDef& def, const IndexDef& ix, const std::string& where) {
    // A primary index may come with any name, since StoredIndex clears it.
    if (!ix.primary && !ValidIdentifier(ix.name))
        ThrowEngineError(code::kBadDefinition, "Invalid index name \"" + ix.name + "\"." + where);
    if (ix.fields.empty()) ThrowEngineError(code::kBadDefinition, "Index \"" + ix.name + "\" has no field." + where);
    for (const auto& f : ix.fields) {
        bool found =
            std::any_of(def.fields.begin(), def.fields.end(), [&](const FieldDef& d) { return SameText(d.name, f); });
        if (!found)
            ThrowEngineError(code::kFieldNotFound,
                             "Index \"" + ix.name + "\" names a field the table lacks: " + f + where);
    }
}

void CheckTableDef(const TableDef& def, const std::string& w) {
    if (TableKey(def.name).empty()) ThrowEngineError(code::kBadDefinition, "Invalid table name." + w);
    if (def.fields.empty()) ThrowEngineError(code::kBadDefinition, "Table has no field." + w);
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const auto& f = def.fields[i];
        if (!ValidIdentifier(f.name) || f.name.rfind("_nv_", 0) == 0)
            ThrowEngineError(code::kBadDefinition, "Invalid field name \"" + f.name + "\"." + w);
        if (f.type == FieldType::Unknown)
            ThrowEngineError(code::kBadDefinition, "Field " + f.name + " has no type." + w);
        if (f.type == FieldType::String && f.size <= 0)
            ThrowEngineError(code::kBadDefinition, "String field " + f.name + " needs a size." + w);
        // Compares with the earlier fields only, so each pair is looked at once.
        for (size_t j = 0; j < i; ++j)
            if (SameText(def.fields[j].name, f.name))
                ThrowEngineError(code::kBadDefinition, "Field " + f.name + " appears twice." + w);
    }
    int primaries = 0;
    for (const auto& ix : def.indexes) {
        CheckIndex(def, ix, w);
        primaries += ix.primary;
        // Primary indexes are left out because their names are not kept; a second one is caught by
        // the count below.
        for (const auto& other : def.indexes)
            if (&other != &ix && !ix.primary && !other.primary && SameText(other.name, ix.name))
                ThrowEngineError(code::kBadDefinition, "Index " + ix.name + " appears twice." + w);
    }
    if (primaries > 1) ThrowEngineError(code::kBadDefinition, "More than one primary index." + w);
}

IndexDef StoredIndex(IndexDef ix) {
    if (ix.primary) {
        ix.name.clear();
        ix.unique = true;
    }
    return ix;
}

std::string IndexSqlName(const std::string& tableKey, const IndexDef& storedIndex) {
    // For table key cli, an index ByName gives cli__byname and the primary index cli__pk.
    return tableKey + "__" + (storedIndex.primary ? std::string("pk") : Lower(storedIndex.name));
}

void Connection::createTable(const TableDef& def) {
    const std::string w = where(def.name);
    CheckTableDef(def, w);
    if (findTable(def.name)) ThrowEngineError(code::kTableExists, "Table already exists." + w);
    TableDef stored = def;
    for (auto& ix : stored.indexes) ix = StoredIndex(ix);
    storeTable(stored);
}

void Connection::addIndex(const std::string& tableName, const IndexDef& def) {
    const TableInfo t = table(tableName);
    const std::string w = where(t.name);
    CheckIndex(t.def, def, w);
    IndexDef ix = def;
    // Takes over the table's own spelling of each field. CheckIndex has already found them all, so
    // fieldIndex cannot give -1 here, which the cast would turn into a huge subscript.
    for (auto& f : ix.fields) f = t.def.fields[static_cast<size_t>(t.fieldIndex(f))].name;
    if (ix.primary && t.primary()) ThrowEngineError(code::kBadDefinition, "Table already has a primary index." + w);
    ix = StoredIndex(ix);
    if (!ix.primary && t.findIndex(ix.name))
        ThrowEngineError(code::kBadDefinition, "Index " + ix.name + " already exists." + w);
    storeIndex(t, ix);
}

// For callers that need the table to exist: an empty result of findTable becomes an error.
TableInfo Connection::table(const std::string& tableName) {
    auto t = findTable(tableName);
    if (!t) ThrowEngineError(code::kNotFound, "Table does not exist: " + tableName + where({}));
    return *t;
}

bool IsServerLocation(const std::string& location) {
    // Matches these lower-case prefixes at the very start only; the company file functions treat
    // any other location as a folder.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

}  // namespace norvane::db
