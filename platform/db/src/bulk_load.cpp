/*
 * Loads many rows into one table inside a transaction the caller has already begun. The
 * constructor looks the table up, locks it and asks the connection for a sink; each Add fits a row
 * to the field types and hands it to that sink, and Finish flushes what the sink still holds. Both
 * sides keep a failed tag, so an error can be traced to the caller's row even when it surfaces
 * later than the row came in. Nothing here commits: that stays with the caller.
 */
#include "norvane/db/bulk_load.h"

#include <cmath>

#include "bulk_sink.h"
#include "connection.h"
#include "norvane/db/errors.h"
#include "norvane/db/field.h"
#include "norvane/db/session.h"

namespace norvane::db {

namespace {

// The plain way: one insert a row, as a cursor's Post makes it. Engines
// without a faster way use it.
class RowByRow final : public BulkSink {
public:
    // Keeps references to the connection and the table info, so both must outlive the sink; the
    // table name is its own.
    RowByRow(Connection& c, const TableInfo& info, std::string table) : c_(c), info_(info), table_(std::move(table)) {}
    void add(Row& row, std::int64_t tag) override {
        try {
            c_.insertRow(info_, row, table_);
        } catch (...) {
            failedTag = tag;
            throw;
        }
    }
    void flush() override {}

private:
    Connection& c_;
    const TableInfo& info_;
    std::string table_;
};

bool IsTextType(FieldType t) { return t == FieldType::String || t == FieldType::Memo || t == FieldType::Unknown; }

// A value as the field's setter stores it: text cut at a String field's size,
// reals for Float, Money and Timestamp, whole numbers for the others. Text for
// a field that holds numbers is refused: the callers give typed values.
void Conform(const FieldDef& f, Value& v, const std::string& where) {
    if (v.isNull()) {
        // An AutoInc may be null even when required, since the engine assigns its number. Empty
        // text is not null and passes.
        if (f.required && f.type != FieldType::AutoInc)
            ThrowEngineError(code::kRequiredField, "Field value required: " + f.name + where);
        return;
    }
    if (IsTextType(f.type)) {
        if (!v.isText()) v = Value(v.asText());
        // Size counts characters: "été" has 5 bytes but 3 characters, so in a field of size 3 it
        // fails the quick byte test, is counted, and stays whole.
        const std::string& s = *v.textIf();
        // A text of no more bytes than the size has no more characters either.
        if (f.type == FieldType::String && f.size > 0 && s.size() > static_cast<std::size_t>(f.size) &&
            Utf8Length(s) > f.size)
            v = Value(Utf8Left(s, f.size));
        return;
    }
    if (v.isText())
        ThrowEngineError(code::kGeneral, "Field " + f.name + " takes " + FieldTypeName(f.type) + " values, not text " +
                                             "(\"" + Utf8Left(*v.textIf(), 40) + "\")." + where);
    switch (f.type) {
        case FieldType::Float:
        case FieldType::Money:
        case FieldType::Timestamp:
            if (v.isInt()) v.setReal(static_cast<double>(v.asInt()));
            return;
        case FieldType::Boolean:
            v.setInt(v.asReal() != 0.0 ? 1 : 0);
            return;
        default:
            // Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3 and -2.5
            // becomes -3.
            if (v.isReal()) v.setInt(static_cast<std::int64_t>(std::llround(v.asReal())));
            return;
    }
}

}  // namespace

std::unique_ptr<BulkSink> Connection::bulkSink(const TableInfo& info, const std::string& table) {
    return std::make_unique<RowByRow>(*this, info, table);
}

// The sink may refer to info, as RowByRow does, so it is declared later and thus destroyed first.
// Rep lives on the heap, which keeps info at one address.
struct BulkLoad::Rep {
    Connection* conn = nullptr;
    TableInfo info;
    std::string table;
    std::string where;
    std::unique_ptr<TableLocks> locks;
    std::unique_ptr<BulkSink> sink;
    std::int64_t added = 0;
    std::int64_t failedTag = -1;
};

BulkLoad::BulkLoad(Database& database, const std::string& tableName) : rep_(std::make_unique<Rep>()) {
    Rep& r = *rep_;
    r.conn = database.connection();
    r.table = tableName;
    r.info = r.conn->table(tableName);
    r.where = r.conn->where(tableName);
    if (!r.conn->inTransaction())
        ThrowEngineError(code::kGeneral, "Rows are loaded in bulk only inside a transaction." + r.where);
    r.locks = r.conn->locks();
    if (!r.locks->lockTable(r.info.id, false))
        ThrowEngineError(code::kTableBusy, "Table is opened exclusively by another program." + r.where);
    r.sink = r.conn->bulkSink(r.info, r.table);
}

BulkLoad::~BulkLoad() = default;

const TableDef& BulkLoad::Definition() const { return rep_->info.def; }

void BulkLoad::Add(Row& row, std::int64_t tag) {
    Rep& r = *rep_;
    const auto& fields = r.info.def.fields;
    // Set before the checks, so that a wrong number of values or a refused value is blamed on this
    // row.
    r.failedTag = tag;
    if (row.size() != fields.size())
        ThrowEngineError(code::kGeneral, std::to_string(row.size()) + " values for the " +
                                             std::to_string(fields.size()) + " fields of the table." + r.where);
    for (std::size_t i = 0; i < fields.size(); ++i) Conform(fields[i], row[i], r.where);
    // From here the sink decides: a row it held back earlier may be the one that fails, so its tag
    // replaces this one, or -1 if it names none.
    r.sink->failedTag = -1;
    try {
        r.sink->add(row, tag);
    } catch (...) {
        r.failedTag = r.sink->failedTag;
        throw;
    }
    r.failedTag = -1;
    // Counts rows the sink has accepted; some may stay unwritten until Finish.
    ++r.added;
}

std::int64_t BulkLoad::Finish() {
    Rep& r = *rep_;
    r.sink->failedTag = -1;
    try {
        r.sink->flush();
    } catch (...) {
        r.failedTag = r.sink->failedTag;
        throw;
    }
    return r.added;
}

std::int64_t BulkLoad::FailedTag() const { return rep_->failedTag; }

}  // namespace norvane::db
