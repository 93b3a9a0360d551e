#pragma once
// What the dataset layer asks of a storage engine. One Connection per
// connected Database: the catalog of table definitions (field types and
// sizes the engines do not keep alike), transactions, row writes, the
// prepared reads of each cursor (CursorQueries) and the locks that other
// programs see (TableLocks). Each engine turns its failures into engine
// errors naming the table and where it lives.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
FieldType TypeFromName(const std::string& s);
std::string JoinFields(const std::vector<std::string>& f);
std::vector<std::string> SplitFields(const std::string& s);
// Checks a table definition before it is created (kBadDefinition, kFieldNotFound).
void CheckTableDef(const TableDef& def, const std::string& where);
void CheckIndex(const TableDef& def, const IndexDef& ix, const std::string& where);
// Catalog flags of an index.
int IndexFlags(const IndexDef& d);
// An index as the catalogs keep it: a primary index has no name and is unique.
IndexDef StoredIndex(IndexDef ix);
// The engine's name of a table's index ("cli__pk", "cli__clientname").
std::string IndexSqlName(const std::string& tableKey, const IndexDef& storedIndex);
std::int64_t MonotonicMicros();

struct Rec {
    std::int64_t rowid = 0;
    Row vals;
};

enum class Dir { Fwd, Back };
// The condition on the first key column that is not held equal (or on the rowid).
enum class Cond { None, Rowid, Greater, NotNull, Less, IsNull };

class CursorImpl;
class BulkSink;

// The prepared reads of one cursor. They read the cursor's slots in its
// layout (CursorImpl::storedField, hiddenField) and order rows by the key of
// its index, then by row identity.
class CursorQueries {
public:
    virtual ~CursorQueries() = default;
    // The layout or the index changed: statements made for the old one go.
    virtual void reset() = 0;
    // Rows equal to binds[0, eq) on the key columns [0, eq) and meeting `c`
    // on column eq (or the rowid; its value is binds[eq]), in key order.
    // Fills out[len...] while len < want, keeping only rows the cursor's
    // filter accepts. Returns true when the engine stopped reading at a row
    // limit of its own while more rows may follow: *lastRead is then the
    // last row read, from which the caller continues.
    virtual bool level(Dir d, size_t eq, Cond c, const std::vector<Value>& binds, size_t want, std::vector<Rec>& out,
                       size_t& len, Rec& lastRead) = 0;
    virtual bool readRow(std::int64_t rowid, Rec& out) = 0;
    // A long forward read. An engine that can keep one query open across
    // windows (a server's cursor inside a read snapshot) opens a stream in
    // place of level(Fwd, eq, c, binds) and reads on from it; false when it
    // cannot. streamFetch fills out[len...] while len < want, filter applied.
    enum class Stream { More, End, Gone };
    virtual bool openStream(size_t /*eq*/, Cond /*c*/, const std::vector<Value>& /*binds*/) { return false; }
    // More: rows may follow; End: none follow (the stream is closed); Gone:
    // the stream ended with its snapshot, nothing was read.
    virtual Stream streamFetch(size_t /*want*/, std::vector<Rec>& /*out*/, size_t& /*len*/) { return Stream::Gone; }
    virtual void closeStream() {}
    // Rows equal to the values on the leading key columns.
    virtual std::int64_t count(const std::vector<Value>& range) = 0;
};

// Locks one cursor holds, seen by every other cursor and program; they
// vanish when the holder closes them or dies.
class TableLocks {
public:
    virtual ~TableLocks() = default;
    // Table use: shared for ordinary cursors, exclusive for Exclusive ones.
    virtual bool lockTable(std::int64_t tableId, bool exclusive) = 0;
    virtual bool lockRecord(std::int64_t tableId, std::int64_t rowid) = 0;
    virtual void unlockRecord(std::int64_t tableId, std::int64_t rowid) = 0;
};

class Connection {
public:
    virtual ~Connection() = default;

    // The directory or the server address the connection was made for, as given.
    const std::string& location() const { return location_; }
    // "\nTable: cli.DB\nDirectory: ..." for messages.
    virtual std::string where(const std::string& table) const = 0;

    // Catalog.
    virtual std::optional<TableInfo> findTable(const std::string& tableName) = 0;
    TableInfo table(const std::string& tableName);  // kNotFound naming table and place
    // Checks the definition (kBadDefinition, kFieldNotFound, kTableExists),
    // then has the engine store it.
    void createTable(const TableDef& def);
    // Checks the index against its table; field names are then spelt as the
    // table spells them. kBadDefinition for a second primary index or a name
    // already used.
    void addIndex(const std::string& tableName, const IndexDef& def);
    virtual void dropTable(const std::string& tableName) = 0;
    virtual void emptyTable(const std::string& tableName) = 0;
    virtual std::vector<std::string> tableNames() = 0;

    // Transactions: the engine's write transaction begins at the first write.
    virtual bool inTransaction() const = 0;
    virtual void startTransaction() = 0;
    virtual void commit(const std::string& tableForErrors) = 0;
    virtual void rollback() = 0;
    // A read snapshot keeps one read transaction across many queries.
    virtual void beginSnapshot() = 0;
    virtual void endSnapshot() = 0;
    virtual bool inSnapshot() const = 0;
    // Cursor reads go between readBegin and readEnd (they nest).
    virtual void readBegin() {}
    virtual void readEnd() {}
    // Ends any read transaction the engine keeps between reads.
    virtual void endImplicitRead() {}

    // Rows. `vals` holds a value per table field; AutoInc fields left null
    // get the next number, written back into vals. Returns the new rowid.
    virtual std::int64_t insertRow(const TableInfo& t, std::vector<Value>& vals, const std::string& table) = 0;
    // Writes the given fields of one row; false when the row is gone.
    virtual bool updateRow(const TableInfo& t, const std::vector<int>& fields, const std::vector<Value>& vals,
                           std::int64_t rowid, const std::string& table) = 0;
    virtual void deleteRow(const TableInfo& t, std::int64_t rowid, const std::string& table) = 0;

    virtual std::unique_ptr<CursorQueries> queries(CursorImpl& cursor) = 0;
    virtual std::unique_ptr<TableLocks> locks() = 0;
    // The writer of a bulk load into one table, inside the open transaction
    // (bulk_sink.h). By default one insertRow a row.
    virtual std::unique_ptr<BulkSink> bulkSink(const TableInfo& t, const std::string& table);

    // The largest window a cursor reading on asks for: a query to a server
    // costs a round trip, so a server's windows grow larger.
    virtual int maxWindow() const { return 1024; }
    // The first window of a range (the rows of one master record), which is
    // mostly read whole: a second query costs more than the rows it saves.
    virtual int rangeWindow() const { return 64; }

    // How the coming reads go; an engine that gains nothing from the hint ignores it.
    virtual void setReadPattern(ReadPattern) {}

protected:
    // The engine's part of createTable and addIndex, on checked definitions
    // whose indexes are in stored form (StoredIndex): the table or index and
    // its catalog rows, in one write.
    virtual void storeTable(const TableDef& def) = 0;
    virtual void storeIndex(const TableInfo& t, const IndexDef& ix) = 0;

    std::string location_;
};

// Whether a database location names a server ("postgresql://...") rather than a directory.
bool IsServerLocation(const std::string& location);
// Connects to a location; never creates anything. A server connection a
// database let go of a moment ago is taken up again rather than made anew.
std::unique_ptr<Connection> OpenConnection(const std::string& location);
// A database lets go of its connection (its tables are closed).
void ReleaseConnection(std::unique_ptr<Connection> c);
// Creates the data file of an existing directory.
void CreateSqliteDataFile(const std::string& directory);
// A server schema: whether it holds company data; creating it (and its catalog).
bool IsServerDataLocation(const std::string& location);
void CreateServerDataLocation(const std::string& location);
// A server company's own files (see company_files.h), in a table of its schema.
std::optional<std::string> ReadServerFile(const std::string& location, const std::string& name);
void WriteServerFile(const std::string& location, const std::string& name, const std::string& bytes);
std::vector<std::string> ServerFileNames(const std::string& location);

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

}  // namespace norvane::db
