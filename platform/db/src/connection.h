#pragma once
// One SQLite connection on a data directory, with its catalog of table
// definitions (field types and sizes SQLite does not keep) and the rules
// that turn SQLite failures into engine errors naming the table.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "norvane/db/types.h"

namespace norvane::db {

struct IndexInfo {
    IndexDef def;
    std::string sqlName;
};

struct TableInfo {
    std::string key;      // lower-case base name: the catalog key and SQL table name
    std::string name;     // as created ("cli.DB")
    std::int64_t id = 0;  // small number that places the table's locks
    TableDef def;
    std::vector<IndexInfo> indexes;  // primary first when there is one
    const IndexInfo* primary() const;
    const IndexInfo* findIndex(const std::string& name) const;  // without case
    int fieldIndex(const std::string& name) const;              // without case; -1
};

// "cli.DB", "/x/CLI.db", "cli" -> "cli". Empty when the name is no usable identifier.
std::string TableKey(const std::string& tableName);
std::string Quote(const std::string& identifier);
bool ValidIdentifier(const std::string& s);
std::string Lower(std::string s);
bool SameText(const std::string& a, const std::string& b);

class Statement;

class Connection {
public:
    // Opens the data file of a directory; never creates it.
    explicit Connection(const std::string& directory);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    const std::string& directory() const { return dir_; }

    // Prepared once, reset and unbound on each call.
    sqlite3_stmt* prepare(const std::string& sql, const std::string& tableForErrors);
    void exec(const std::string& sql, const std::string& tableForErrors, std::uint16_t busyCode);

    // Catalog.
    std::optional<TableInfo> findTable(const std::string& tableName);
    TableInfo table(const std::string& tableName);  // kNotFound naming table and directory
    void createTable(const TableDef& def);
    void addIndex(const std::string& tableName, const IndexDef& def);
    void dropTable(const std::string& tableName);
    std::vector<std::string> tableNames();
    std::int64_t nextAutoInc(const TableInfo& t, std::optional<std::int64_t> given);

    // Transactions. A logical transaction starts the SQLite write transaction
    // lazily, at the first write.
    bool inTransaction() const { return logicalTxn_; }
    // A read snapshot keeps one read transaction across many queries.
    void beginSnapshot();
    void endSnapshot();
    bool inSnapshot() const { return snapshotDepth_ > 0; }
    // Cursor reads go between readBegin and readEnd (they nest). A read that
    // closely follows the previous one keeps that one's read transaction,
    // as long as no connection has committed since it began: the shared WAL
    // index header is compared, so the read sees exactly what a transaction
    // of its own would, without the file locking of a new one. Only a long
    // run of reads (a loop) keeps one; the few reads of a user's move, or a
    // read after a pause, end theirs at once.
    void readBegin();
    void readEnd();
    // Ends the kept read transaction; every other statement runs after this.
    void endImplicitRead();
    void startTransaction();
    void commit(const std::string& tableForErrors);
    void rollback();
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
    std::string where(const std::string& table) const;

private:
    void beginWrite(const std::string& table, std::uint16_t busyCode);
    void endWrite(bool ok, const std::string& table);
    void ensureCatalog();
    std::string dir_;
    sqlite3* db_ = nullptr;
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
    bool keep_ = false;   // the current read keeps its transaction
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

// One cursor read; declared before the statement's guard so that the
// statement is reset before the read ends.
class ReadScope {
public:
    explicit ReadScope(Connection& c) : c_(c) { c_.readBegin(); }
    ~ReadScope() { c_.readEnd(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
private:
    Connection& c_;
};

// Resets a statement when it goes out of scope.
class StmtGuard {
public:
    explicit StmtGuard(sqlite3_stmt* s) : s_(s) {}
    ~StmtGuard() { sqlite3_reset(s_); sqlite3_clear_bindings(s_); }
private:
    sqlite3_stmt* s_;
};

}  // namespace norvane::db
