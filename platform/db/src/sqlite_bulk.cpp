// Bulk loading into a SQLite file: one prepared insert, reused for every
// row of the open write transaction, and the AutoInc counter read once and
// written back at the end, instead of a cursor's insert, re-read and two
// counter statements a row.
#include <sqlite3.h>

#include <algorithm>

#include "bulk_sink.h"
#include "norvane/db/errors.h"
#include "sqlite_connection.h"

namespace norvane::db {

namespace {

// The connection and the table description are held by reference, so both must outlive the sink.
// The statement names all fields, so a row needs one value per field in table order; nulls are
// bound as NULL, not left out as insertRow does.
class SqliteBulk final : public BulkSink {
public:
    SqliteBulk(SqliteConnection& c, const TableInfo& info, std::string table)
        : c_(c), info_(info), table_(std::move(table)) {
        std::string cols, qs;
        for (const auto& f : info_.def.fields) {
            cols += (cols.empty() ? "" : ", ") + Quote(f.name);
            qs += qs.empty() ? "?" : ", ?";
            names_.push_back(f.name);
            autoInc_ = autoInc_ || f.type == FieldType::AutoInc;
        }
        sql_ = cols.empty() ? "INSERT INTO " + Quote(info_.key) + " DEFAULT VALUES"
                            : "INSERT INTO " + Quote(info_.key) + " (" + cols + ") VALUES (" + qs + ")";
        where_ = c_.where(table_);
        if (autoInc_)
            c_.write(table_, code::kRecordLocked, [&] {
                sqlite3_stmt* st = c_.prepare("SELECT autoinc_next FROM _nv_tables WHERE key = ?1", table_);
                StmtGuard g(st);
                BindAll(st, {Value(info_.key)});
                // Without a catalog row both counters keep their starting value of 1.
                if (sqlite3_step(st) == SQLITE_ROW) next_ = written_ = sqlite3_column_int64(st, 0);
            });
    }

    // Numbers are handed out from memory and put into the caller's row. With next_ at 5, a null
    // gets 5 and next_ becomes 6; a given 9 moves it to 10; a given 3 is kept and leaves it at 10.
    void add(Row& row, std::int64_t tag) override {
        if (autoInc_)
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (info_.def.fields[i].type != FieldType::AutoInc) continue;
                // The counter moves past a given number, so that later rows never reuse it.
                const std::int64_t value = row[i].isNull() ? next_ : row[i].asInt();
                next_ = std::max(next_, value + 1);
                row[i].setInt(value);
            }
        c_.write(table_, code::kRecordLocked, [&] {
            sqlite3_stmt* st = c_.prepare(sql_, table_);
            StmtGuard g(st);
            try {
                BindAll(st, row, names_, where_);
            } catch (...) {
                // Tells the caller which row failed, for a value that cannot be bound as well as
                // for a refused insert.
                failedTag = tag;
                throw;
            }
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_DONE) {
                failedTag = tag;
                c_.fail(sqlite3_extended_errcode(c_.db()), table_, code::kRecordLocked);
            }
        });
    }

    // Until this runs, the catalog still holds the old counter, so call it before the rows are
    // committed. Nothing is written if the counter did not move.
    void flush() override {
        if (!autoInc_ || next_ == written_) return;
        c_.write(table_, code::kRecordLocked, [&] {
            sqlite3_stmt* st = c_.prepare("UPDATE _nv_tables SET autoinc_next = ?1 WHERE key = ?2", table_);
            StmtGuard g(st);
            BindAll(st, {Value(next_), Value(info_.key)});
            if (sqlite3_step(st) != SQLITE_DONE) c_.fail(sqlite3_extended_errcode(c_.db()), table_);
        });
        // Set after the write has succeeded, so that a failed flush is still pending and can be
        // repeated.
        written_ = next_;
    }

private:
    SqliteConnection& c_;
    const TableInfo& info_;
    std::string table_, sql_, where_;
    std::vector<std::string> names_;
    bool autoInc_ = false;
    std::int64_t next_ = 1, written_ = 1;
};

}  // namespace

std::unique_ptr<BulkSink> SqliteConnection::bulkSink(const TableInfo& info, const std::string& table) {
    return std::make_unique<SqliteBulk>(*this, info, table);
}

}  // namespace norvane::db
