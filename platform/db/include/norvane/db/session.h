#pragma once
// The default session holds named databases (alias -> location). A location
// is a data directory holding one SQLite file, "norvane.db", or a schema of a
// PostgreSQL server ("postgresql://user@host:port/dbname/schema"); opening
// never creates it (Database::CreateDataDirectory does, for the admin tool).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norvane/db/api.h"
#include "norvane/db/types.h"

namespace norvane::db {

class Table;
class Connection;  // the engine's own

enum class Isolation { DirtyRead, ReadCommitted, RepeatableRead };

// Name of the database file inside a data directory.
inline constexpr const char* kDataFileName = "norvane.db";

class NORVANE_DB_API Database {
public:
    explicit Database(std::string name = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Alias by which tables name this database ("ppclmt"); matched without case.
    const std::string& DatabaseName() const { return name_; }
    void SetDatabaseName(const std::string& name);
    std::string DriverName = "STANDARD";
    // Parameter lines; the only one read is "path=<directory or server location>".
    std::vector<std::string>& Params() { return params_; }
    const std::vector<std::string>& Params() const { return params_; }
    bool KeepConnection = true;
    void SetTransIsolation(Isolation t) { isolation_ = t; }
    Isolation TransIsolation() const { return isolation_; }

    // The directory of the "path=" line (no trailing separator).
    std::string directory() const;

    // Connects; throws EDBEngineError naming the directory when it is missing,
    // unreadable, holds no data file or the file is not a database.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool on) { on ? Open() : Close(); }

    // Local transactions. The SQLite write transaction begins at the first
    // write, so reads between StartTransaction and the first Post see what
    // others have committed (the dirty-read behaviour the screens expect).
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // A read snapshot: every read of this database's tables sees the data as
    // it stood at the start, and the many small queries of a long read (a
    // statement run over all clients) share one read transaction. Writes on
    // this database are refused until it ends. Nests; pair every Begin with End.
    void BeginReadSnapshot();
    void EndReadSnapshot();

    // Local SQL: only "CREATE [UNIQUE] INDEX name ON table (f1, f2, ...)".
    // 10243 while another process holds the table exclusively or writes.
    void ExecSQL(const std::string& sql);

    bool TableExists(const std::string& tableName);
    void CreateTable(const TableDef& def);               // kTableExists if present
    TableDef GetTableDef(const std::string& tableName);  // kNotFound if absent
    std::vector<std::string> TableNames();               // as created
    void AddIndex(const std::string& tableName, const IndexDef& def);
    void DeleteTable(const std::string& tableName);
    // Deletes every row (for tools); keeps the definition.
    void EmptyTable(const std::string& tableName);

    // Creates an empty data directory's database file (and the directory when
    // createDirectory is set), or a server schema and its catalog. Refuses a
    // place that already holds company data.
    static void CreateDataDirectory(const std::string& directory, bool createDirectory = false);
    // Whether a directory holds a data file (a server schema its catalog).
    static bool IsDataDirectory(const std::string& directory);

    // Connects, and tells the engine how the coming reads go (Mixed again
    // when they are done).
    void SetReadPattern(ReadPattern pattern);

private:
    friend class Table;
    friend class BulkLoad;
    Connection* connection();
    void tableOpened(Table* t);
    void tableClosed(Table* t);

    std::string name_;
    std::vector<std::string> params_;
    Isolation isolation_ = Isolation::ReadCommitted;
    std::unique_ptr<Connection> conn_;
    std::vector<Table*> openTables_;
};

// A read snapshot for as long as it lives: wrap a long read (a statement or
// e-mail run over all clients) in one, so that its figures agree with each
// other and its many small queries share one read transaction.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Database& db) : db_(db) { db_.BeginReadSnapshot(); }
    ~ReadSnapshot() {
        try {
            db_.EndReadSnapshot();
        } catch (...) {}
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Database& db_;
};

class NORVANE_DB_API Session {
public:
    // The process-wide session that modules and pickers share.
    static Session& Default();

    // Database registered under an alias (not owned), or nullptr.
    Database* FindDatabase(const std::string& alias);
    // Registers a database by its DatabaseName; the caller keeps ownership and
    // must unregister (the Database destructor does) before freeing it.
    void AddDatabase(Database* db);
    void RemoveDatabase(Database* db);
    // The database a table's DatabaseName designates: an alias, else a
    // directory path (a session-owned database is made for it, kept for reuse).
    // Throws kNotFound for an unknown alias that is no directory.
    Database& Resolve(const std::string& databaseName);
    // Closes and drops the session's own directory databases (tests use this).
    void DropTemporaryDatabases();
    // Closes them, keeping the objects for cursors that still name them.
    void CloseTemporaryDatabases();

private:
    Session() = default;
    std::vector<Database*> named_;
    std::vector<std::unique_ptr<Database>> byPath_;
};

// Creates a table from its definition in the data directory (connecting a
// temporary database when none is open on it).
NORVANE_DB_API void CreateTableIn(const std::string& directory, const TableDef& def);

// What a location on a database server names, as libpq reads its address: the
// server (host or socket folder, and port; empty for libpq's defaults), the
// database and the schema. No login or password. Nothing for a data directory;
// throws as opening would for a server location that names no usable schema.
struct ServerPlace {
    std::string host, port, database, schema;
};
NORVANE_DB_API std::optional<ServerPlace> DescribeServerLocation(const std::string& location);

// A location as a person may see it in a message, a log or a file name: a
// data directory as given; a server location rebuilt from what libpq reads in
// it (login, server, port, database, schema, service name), so a password is
// never shown however it was written.
NORVANE_DB_API std::string ShownLocation(const std::string& location);
// The text with every server location in it replaced by its shown form: the
// last guard of a program's output, for messages that quote what they were given.
NORVANE_DB_API std::string HideServerSecrets(const std::string& text);
// Why a server location cannot be opened as company data (the server cannot
// be reached, refuses the login, the schema holds no company data), or
// nothing when it can.
NORVANE_DB_API std::optional<std::string> ServerLocationProblem(const std::string& location);
// What the server itself holds of a company's tables, compared with what the
// company's catalogue says they are: a table, field or index gone, a column
// of another type. One line each; empty when all is there. Throws as opening
// would when the location cannot be used.
NORVANE_DB_API std::vector<std::string> ServerStorageProblems(const std::string& location);

}  // namespace norvane::db
