#pragma once
// The PostgreSQL engine. A location is a connection URI whose path names the
// database and then the schema: "postgresql://user@host:port/dbname/data1"
// (a socket folder goes in the host, percent-encoded), or the schema after a
// "#" when the URI carries a query: "postgresql:///norvane?host=/run#data1".
// Each schema holds the tables of one company (or the shared or language
// tables) and a catalog like the SQLite file's. Values reach the server only
// as parameters; identifiers are always quoted.
#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection.h"

namespace norvane::db {

struct PgLocation {
    std::string uri;      // what libpq is given (no schema)
    std::string schema;   // lower case
    std::string display;  // the URI without any password, and the schema
};
// Throws kBadDefinition naming what is wrong when the location is unusable.
PgLocation ParsePgLocation(const std::string& location);

// A parameter as text, or null.
using PgParam = std::optional<std::string>;

class PgConnection final : public Connection {
public:
    // Connects; with requireCatalog, a schema without company data is an error.
    explicit PgConnection(const std::string& location, bool requireCatalog = true);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    const PgLocation& place() const { return loc_; }
    std::string schemaQ() const { return Quote(loc_.schema); }
    bool hasCatalog();
    void createCatalog();

    std::string where(const std::string& table) const override;
    std::optional<TableInfo> findTable(const std::string& tableName) override;
    void dropTable(const std::string& tableName) override;
    void emptyTable(const std::string& tableName) override;
    std::vector<std::string> tableNames() override;
    // Each table, field and index of the catalogue that the server's own
    // catalogue lacks or holds with another type.
    std::vector<std::string> storedProblems();
    // The company's own files (company_files.h), in a table made at the first write.
    bool hasFiles();
    std::optional<std::string> readFile(const std::string& name);
    void writeFile(const std::string& name, const std::string& bytes);
    std::vector<std::string> fileNames();

    bool inTransaction() const override { return logicalTxn_; }
    void startTransaction() override;
    void commit(const std::string& tableForErrors) override;
    void rollback() override;
    void beginSnapshot() override;
    void endSnapshot() override;
    bool inSnapshot() const override { return snapshotDepth_ > 0; }
    // Counts the snapshots begun: a server cursor lives as long as the one it was declared in.
    std::uint64_t snapshotSerial() const { return snapshotSerial_; }
    // A name for a server cursor, unique on this connection.
    std::string cursorName() { return "nv_stream" + std::to_string(++cursors_); }

    std::int64_t insertRow(const TableInfo& t, std::vector<Value>& vals, const std::string& table) override;
    bool updateRow(const TableInfo& t, const std::vector<int>& fields, const std::vector<Value>& vals,
                   std::int64_t rowid, const std::string& table) override;
    void deleteRow(const TableInfo& t, std::int64_t rowid, const std::string& table) override;
    std::unique_ptr<CursorQueries> queries(CursorImpl& cursor) override;
    std::unique_ptr<TableLocks> locks() override;
    std::unique_ptr<BulkSink> bulkSink(const TableInfo& t, const std::string& table) override;  // pg_bulk.cpp
    int maxWindow() const override { return 8192; }
    int rangeWindow() const override { return 512; }

    // Runs a prepared statement (made once per SQL text). Results in binary
    // when asked. Throws an engine error on failure; busyCode is the code for
    // a lock the statement could not get in time.
    struct Result {
        PGresult* r = nullptr;
        bool owned = true;  // false: lent by the snapshot's cache
        Result() = default;
        explicit Result(PGresult* p, bool own = true) : r(p), owned(own) {}
        Result(Result&& o) noexcept : r(o.r), owned(o.owned) { o.r = nullptr; }
        Result& operator=(Result&& o) noexcept {
            std::swap(r, o.r);
            std::swap(owned, o.owned);
            return *this;
        }
        ~Result() {
            if (r && owned) PQclear(r);
        }
        int rows() const { return PQntuples(r); }
    };
    Result run(const std::string& sql, const std::vector<PgParam>& params, const std::string& table,
               std::uint16_t busyCode = 0, bool binary = false);
    // A cursor's read (binary results). Inside a read snapshot nothing can
    // change what a query returns, so the last few small results are kept
    // and a repeated query (other cursors reading the same master record's
    // details) is answered without the server. The result lent is valid
    // until the next read.
    Result read(const std::string& sql, const std::vector<PgParam>& params, const std::string& table);
    // A statement run once, not prepared (declaring and reading a server cursor).
    Result once(const std::string& sql, const std::vector<PgParam>& params, const std::string& table, bool binary);
    // A statement without parameters nor result (transaction control, DDL).
    void exec(const std::string& sql, const std::string& table, std::uint16_t busyCode = 0);
    [[noreturn]] void fail(PGresult* r, const std::string& table, std::uint16_t busyCode) const;
    // Runs body as one write: in the open transaction (behind a savepoint, so
    // that a refused write leaves the transaction usable) or in its own.
    template <class F>
    void write(const std::string& table, std::uint16_t busyCode, bool atomic, F&& body);
    // The same for code outside this file: a write of the open transaction
    // behind its savepoint.
    void writeBlock(const std::string& table, const std::function<void()>& body);

    // Locks held by this connection's cursors, so that two cursors of one
    // connection exclude each other as two programs do.
    struct LocalLock {
        int shared = 0;
        const void* exclusive = nullptr;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, LocalLock> localLocks;
    std::uint32_t schemaHash() const { return schemaHash_; }
    bool alive() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
    // Readies an unused connection to be kept: false when it cannot be (a
    // transaction, a lock of a cursor, a lost server).
    bool makeIdle();
    // Whether a kept connection still reaches its schema (one round trip).
    bool stillUsable();
    PGconn* raw() const { return conn_; }

private:
    void storeTable(const TableDef& def) override;
    void storeIndex(const TableInfo& t, const IndexDef& ix) override;
    void addIndexRows(const std::string& key, const std::string& tableName, const IndexDef& ix);
    void checkWritable(const std::string& table) const;
    PGconn* conn_ = nullptr;
    PgLocation loc_;
    std::uint32_t schemaHash_ = 0;
    bool logicalTxn_ = false;
    bool sqlTxn_ = false;
    int snapshotDepth_ = 0;
    std::uint64_t snapshotSerial_ = 0;
    struct Kept {
        std::string key;
        PGresult* r;
    };
    std::vector<Kept> snapshotReads_;  // oldest first
    void dropSnapshotReads();
    std::uint64_t cursors_ = 0;
    int savepoint_ = 0;
    std::unordered_map<std::string, std::string> prepared_;
};

// Opening a connection costs the server a new process: one a database let go
// of is kept a while (two minutes, a few at most) and taken up by the next
// database on the same location. A kept connection holds no lock and no
// transaction, and is checked alive before it is used again.
void KeepIdleServerConnection(std::unique_ptr<PgConnection> c);
std::unique_ptr<PgConnection> TakeIdleServerConnection(const std::string& location);

// Text of a value for a field of the given type, as the server reads it.
PgParam PgText(const Value& v, FieldType t);
// A binary result column of the given type into a value.
void PgColumnInto(const char* p, int len, FieldType t, Value& v);

}  // namespace norvane::db
