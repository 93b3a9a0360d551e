#pragma once
// The SQLite engine: one file, "norvane.db", in a data directory, with its
// catalog of table definitions and the rules that turn SQLite failures into
// engine errors naming the table.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection.h"
#include "norvane/db/file_system.h"
#include "norvane/db/types.h"

namespace norvane::db {

class SqliteConnection final : public Connection {
public:
    // Opens the data file of a directory; never creates it.
    explicit SqliteConnection(const std::string& directory);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* db() const { return db_; }
    // A read once through the data is not mapped into memory: every page read
    // through the map would stay in the program's memory.
    void setReadPattern(ReadPattern pattern) override;

    // Prepared once, reset and unbound on each call.
    sqlite3_stmt* prepare(const std::string& sql, const std::string& tableForErrors);
    void exec(const std::string& sql, const std::string& tableForErrors, std::uint16_t busyCode);

    // Catalog.
    std::optional<TableInfo> findTable(const std::string& tableName) override;
    void dropTable(const std::string& tableName) override;
    void emptyTable(const std::string& tableName) override;
    std::vector<std::string> tableNames() override;
    std::int64_t nextAutoInc(const TableInfo& t, std::optional<std::int64_t> given);

    std::int64_t insertRow(const TableInfo& t, std::vector<Value>& vals, const std::string& table) override;
    bool updateRow(const TableInfo& t, const std::vector<int>& fields, const std::vector<Value>& vals,
                   std::int64_t rowid, const std::string& table) override;
    void deleteRow(const TableInfo& t, std::int64_t rowid, const std::string& table) override;
    std::unique_ptr<CursorQueries> queries(CursorImpl& cursor) override;
    std::unique_ptr<TableLocks> locks() override;
    std::unique_ptr<BulkSink> bulkSink(const TableInfo& t, const std::string& table) override;  // sqlite_bulk.cpp

    // Transactions. A logical transaction starts the SQLite write transaction
    // lazily, at the first write.
    bool inTransaction() const override { return logicalTxn_; }
    // A read snapshot keeps one read transaction across many queries.
    void beginSnapshot() override;
    void endSnapshot() override;
    bool inSnapshot() const override { return snapshotDepth_ > 0; }
    // A read that closely follows the previous one keeps that one's read
    // transaction, as long as no connection has committed since it began: the
    // shared WAL index header is compared, so the read sees exactly what a
    // transaction of its own would, without the file locking of a new one.
    // Only a long run of reads (a loop) keeps one; the few reads of a user's
    // move, or a read after a pause, end theirs at once.
    void readBegin() override;
    void readEnd() override;
    void endImplicitRead() override;
    void startTransaction() override;
    void commit(const std::string& tableForErrors) override;
    void rollback() override;
    // Runs a write: inside the logical transaction when one is open, else in
    // its own. busyCode is the error for a writer that holds the database.
    template <class F>
    void write(const std::string& table, std::uint16_t busyCode, F&& body) {
        bool own = !sqlTxn_;
        if (own) beginWrite(table, busyCode);
        try {
            body();
        } catch (...) {
            if (own && !logicalTxn_) endWrite(false, table);
            throw;
        }
        if (own && !logicalTxn_) endWrite(true, table);
    }

    // Message helpers.
    [[noreturn]] void fail(int rc, const std::string& table, std::uint16_t busyCode = 0) const;
    std::string where(const std::string& table) const override;
    const std::string& directory() const { return location_; }

private:
    void storeTable(const TableDef& def) override;
    void storeIndex(const TableInfo& t, const IndexDef& ix) override;
    void addIndexRows(const std::string& key, const std::string& tableName, const IndexDef& ix);
    void beginWrite(const std::string& table, std::uint16_t busyCode);
    void endWrite(bool ok, const std::string& table);
    sqlite3* db_ = nullptr;
    FileSystemKind fileSystem_;  // a network one refuses writes
    bool logicalTxn_ = false;
    bool sqlTxn_ = false;
    int snapshotDepth_ = 0;
    // The kept read transaction and the WAL index header taken before it began.
    static constexpr std::size_t kWalHeaderSize = 48;
    bool walHeader(unsigned char* out) const;
    sqlite3_stmt* ownStmt(sqlite3_stmt*& slot, const char* sql);
    bool implicitRead_ = false;
    int readDepth_ = 0;
    int runLength_ = 0;  // reads so far in the current run
    bool keep_ = false;  // the current read keeps its transaction
    std::int64_t lastReadEnd_ = 0;
    unsigned char walHdr_[kWalHeaderSize] = {};
    sqlite3_stmt* beginStmt_ = nullptr;
    sqlite3_stmt* commitStmt_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> stmts_;
};

// Binds values 1..n; a value the engine refuses throws, naming names[i] (the
// field) when given, followed by `where`.
void BindAll(sqlite3_stmt* st, const std::vector<Value>& values, const std::vector<std::string>& names = {},
             const std::string& where = {});
Value ColumnValue(sqlite3_stmt* st, int col);
void ColumnInto(sqlite3_stmt* st, int col, Value& v);

// Resets a statement when it goes out of scope.
class StmtGuard {
public:
    explicit StmtGuard(sqlite3_stmt* s) : s_(s) {}
    ~StmtGuard() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

private:
    sqlite3_stmt* s_;
};

}  // namespace norvane::db
