/*
 * Stores tables in one SQLite file per directory and describes them in three catalog tables, which
 * findTable reads back into the definitions that the other methods build their SQL from. Changes
 * run between beginWrite and endWrite, and engine errors are turned into the program's own codes
 * by fail. Cursor reads use statements of their own and are bracketed by readBegin and readEnd,
 * which let a fast run of reads share one transaction. That implicit transaction has to be ended
 * before other work starts, which is why prepare and exec begin by closing it. Statements,
 * transaction flags and read state belong to one connection used by one thread.
 */
#include "sqlite_connection.h"

#include "cursor_impl.h"
#include "lock_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>

#include "norvane/db/errors.h"
#include "norvane/db/session.h"

namespace norvane::db {

namespace {

// Big companies are read in key order through secondary indexes: mapped reads
// spare a system call per row.
constexpr std::int64_t kMmapSize = 1073741824;

// Types not listed, AutoInc among them, are stored as INTEGER. Timestamps are REAL, so their
// values are bound and read back as doubles.
const char* SqlType(FieldType t) {
    switch (t) {
        case FieldType::String:
        case FieldType::Memo:
            return "TEXT";
        case FieldType::Float:
        case FieldType::Money:
        case FieldType::Timestamp:
            return "REAL";
        default:
            return "INTEGER";
    }
}

}  // namespace

// Binds values[i] to parameter i + 1, since SQLite counts from one. names serves the error text
// alone and may be shorter than values: updateRow appends the rowid without a name, and a failure
// there would read "value 3" for the third parameter.
void BindAll(sqlite3_stmt* st, const std::vector<Value>& values, const std::vector<std::string>& names,
             const std::string& where) {
    for (size_t i = 0; i < values.size(); ++i) {
        int n = static_cast<int>(i + 1);
        const Value& v = values[i];
        int rc;
        std::size_t bytes = 0;
        if (v.isNull())
            rc = sqlite3_bind_null(st, n);
        else if (v.isInt())
            rc = sqlite3_bind_int64(st, n, v.asInt());
        else if (v.isReal())
            rc = sqlite3_bind_double(st, n, v.asReal());
        else {
            // Null, integer and real are ruled out above, so the value is text and the pointer can
            // be followed.
            const std::string& s = *v.textIf();
            bytes = s.size();
            // Beyond what an int holds, SQLite would read a wrong length.
            rc = bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())
                     ? SQLITE_TOOBIG
                     : sqlite3_bind_text(st, n, s.data(), static_cast<int>(bytes), SQLITE_TRANSIENT);
        }
        if (rc == SQLITE_OK) continue;
        // A value not bound would be written as NULL: never let that pass.
        const std::string field = i < names.size() ? "field " + names[i] : "value " + std::to_string(n);
        sqlite3* db = sqlite3_db_handle(st);
        // Reached by the length test above or by SQLite's own limit. Passing -1 to sqlite3_limit
        // reads that limit without changing it.
        if (rc == SQLITE_TOOBIG)
            ThrowEngineError(code::kGeneral, "The value of " + field + " is too long for the database (" +
                                                 std::to_string(bytes) + " bytes, at most " +
                                                 std::to_string(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1)) + ")." +
                                                 where);
        ThrowEngineError(code::kGeneral,
                         "The value of " + field + " cannot be written (" + sqlite3_errstr(rc) + ")." + where);
    }
}

// Returns a fresh value for occasional reads; ColumnInto fills an existing one for the row loops.
Value ColumnValue(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(st, col)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(st, col));
        case SQLITE_NULL:
            return Value();
        default: {
            // The text is fetched before its length, because the byte count then refers to the
            // UTF-8 form just produced. Taking the length separately keeps embedded zero bytes.
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            return Value(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, col))));
        }
    }
}

void ColumnInto(sqlite3_stmt* st, int col, Value& v) {
    // One call for the column, then the value's own accessors: every window
    // row goes through here. Connections are opened without a mutex and used
    // by one thread, the case in which a column's value may be read directly.
    sqlite3_value* sv = sqlite3_column_value(st, col);
    switch (sqlite3_value_type(sv)) {
        case SQLITE_INTEGER:
            v.setInt(sqlite3_value_int64(sv));
            break;
        case SQLITE_FLOAT:
            v.setReal(sqlite3_value_double(sv));
            break;
        case SQLITE_NULL:
            v.setNull();
            break;
        default: {
            // Text is kept with its length; no terminator is needed.
            const void* p = sqlite3_value_blob(sv);
            // Asked for after the blob pointer, so that the size belongs to that same form. A
            // zero-length value can come with a null pointer, which becomes an empty string.
            int n = sqlite3_value_bytes(sv);
            v.setText(p ? static_cast<const char*>(p) : "", static_cast<size_t>(n));
        }
    }
}

// The checks go from the directory to the file to its contents, so that the message names the
// first thing that is wrong instead of SQLite's general "unable to open".
SqliteConnection::SqliteConnection(const std::string& directory) {
    location_ = directory;
    struct stat sb {};
    if (location_.empty()) ThrowEngineError(code::kNotFound, "No data directory given (the database has no path).");
    if (::stat(location_.c_str(), &sb) != 0) ThrowEngineError(code::kNotFound, "Directory not found: " + location_);
    if (!S_ISDIR(sb.st_mode)) ThrowEngineError(code::kNotFound, "Not a directory: " + location_);
    // Entering a directory needs the execute permission as well as the read permission.
    if (::access(location_.c_str(), R_OK | X_OK) != 0)
        ThrowEngineError(code::kAccessDenied, "Directory cannot be read: " + location_);
    std::string file = location_ + "/" + kDataFileName;
    if (::stat(file.c_str(), &sb) != 0)
        ThrowEngineError(code::kNotFound,
                         "Directory " + location_ + " holds no company data (" + kDataFileName + " is missing).");
    if (::access(file.c_str(), R_OK) != 0) ThrowEngineError(code::kAccessDenied, "Data file cannot be read: " + file);
    fileSystem_ = FileSystemOf(location_);
    // Without the create flag a missing file stays missing; CreateSqliteDataFile is what makes
    // one. NOMUTEX drops SQLite's own locking, so the connection must not be used by two threads
    // at once.
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message lives in that
        // handle, so it is copied before the close.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        db_ = nullptr;
        ThrowEngineError(rc == SQLITE_NOTADB ? code::kNotADatabase : code::kIoError,
                         "Cannot open data file " + file + ": " + msg);
    }
    // A statement that meets another program's lock retries for up to 200 milliseconds before it
    // reports busy.
    sqlite3_busy_timeout(db_, 200);
    // fail needs the extended codes to tell a duplicate key from a missing value. From here on, a
    // primary code has to be cut out with & 0xff: 2067, a unique violation, gives 19, the general
    // constraint code.
    sqlite3_extended_result_codes(db_, 1);
    char* err = nullptr;
    // A larger page cache for the same reads in key order.
    const std::string setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;"
        " PRAGMA mmap_size=" +
        std::to_string(kMmapSize) + "; SELECT 1 FROM _nv_tables LIMIT 0;";
    // The final SELECT returns no rows, but it has to compile: a SQLite file without the catalog
    // fails here and is reported as not being a company data file. The negative cache size counts
    // in KiB, so -65536 allows 64 MiB.
    rc = sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : "";
        sqlite3_free(err);
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here by hand.
        sqlite3_close(db_);
        db_ = nullptr;
        switch (rc & 0xff) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                ThrowEngineError(code::kTableBusy, "Data file is busy: " + file);
            case SQLITE_READONLY:
            case SQLITE_CANTOPEN:
            case SQLITE_PERM:
            case SQLITE_IOERR:
                ThrowEngineError(code::kAccessDenied,
                                 "Data file cannot be opened for reading and writing: " + file + " (" + msg + ").");
            default:
                // Other causes, such as the missing catalog table or a file that is no database,
                // go on to the message below.
                break;
        }
        ThrowEngineError(code::kNotADatabase, "File " + file + " is not a company data file (" + msg + ").");
    }
}

// The implicit read goes first, because ending it uses commitStmt_ and may even prepare it.
SqliteConnection::~SqliteConnection() {
    endImplicitRead();
    sqlite3_finalize(beginStmt_);
    sqlite3_finalize(commitStmt_);
    for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
    if (db_) {
        if (sqlTxn_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Cursor queries keep statements outside stmts_. With close_v2 the handle lingers until
        // the last of them is finalized, where sqlite3_close would refuse to close it.
        sqlite3_close_v2(db_);
    }
}

// The tail for error messages; with an empty table name it gives the directory alone.
std::string SqliteConnection::where(const std::string& table) const {
    std::string s;
    if (!table.empty()) s += "\nTable: " + table;
    s += "\nDirectory: " + location_;
    return s;
}

// Does not return: each path ends in a throw, and callers rely on that after a failed step.
// busyCode selects between "table busy" and "record locked", since SQLite reports the same code
// whatever the caller was trying to lock.
void SqliteConnection::fail(int rc, const std::string& table, std::uint16_t busyCode) const {
    int primary = rc & 0xff;
    // Copied first, because the next call on the connection may replace the message.
    std::string detail = sqlite3_errmsg(db_);
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            if (busyCode == code::kTableBusy)
                ThrowEngineError(code::kTableBusy, "Table is busy: another program is using it." + where(table));
            ThrowEngineError(code::kRecordLocked, "Record locked by another user." + where(table));
        case SQLITE_CONSTRAINT:
            if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
                ThrowEngineError(code::kKeyViolation, "Key violation." + where(table));
            if (rc == SQLITE_CONSTRAINT_NOTNULL)
                ThrowEngineError(code::kRequiredField, "Field value required." + where(table));
            // Other constraint kinds have no code of their own here and end in the general error.
            break;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            ThrowEngineError(code::kNotADatabase, "Corrupt or foreign data file (" + detail + ")." + where(table));
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            ThrowEngineError(code::kAccessDenied, "Data cannot be written (" + detail + ")." + where(table));
        case SQLITE_IOERR:
        case SQLITE_FULL:
            ThrowEngineError(code::kIoError, "Disk or file error (" + detail + ")." + where(table));
        default:
            break;
    }
    ThrowEngineError(code::kGeneral, "Database engine error (" + detail + ")." + where(table));
}

// Statements are cached by their full SQL text and owned by the connection, so callers must not
// finalize them. Two uses of one text share one statement: finish the first before starting the
// second, or it loses its place.
sqlite3_stmt* SqliteConnection::prepare(const std::string& sql, const std::string& table) {
    // A statement taken from here runs outside a kept read transaction, so that it sees the latest
    // commits and a BEGIN can follow.
    endImplicitRead();
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    int rc =
        sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc, table);
    // Stored after the error check, so a failed statement never enters the cache.
    stmts_.emplace(sql, st);
    return st;
}

// Accepts several statements in one string, which beginSnapshot makes use of. They must not return
// rows the caller needs, as no callback is passed.
void SqliteConnection::exec(const std::string& sql, const std::string& table, std::uint16_t busyCode) {
    endImplicitRead();
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_), table, busyCode);
}

void SqliteConnection::beginWrite(const std::string& table, std::uint16_t busyCode) {
    // A snapshot is itself an open transaction, and SQLite does not nest BEGIN. Refusing here
    // gives a clear message instead of an engine error.
    if (snapshotDepth_ > 0)
        ThrowEngineError(code::kGeneral, "Cannot write while a read snapshot is open." + where(table));
    // A statement run's own scratch rows are the one write a run that only
    // reads the company makes; everything else waits for a local folder.
    if (fileSystem_.network && TableKey(table) != "virmem")
        ThrowEngineError(code::kAccessDenied, NetworkWriteRefusal(location_, fileSystem_) + where(table));
    // IMMEDIATE takes the write lock at once. A competing writer therefore shows up here, with the
    // caller's busy code, and not halfway through the changes.
    exec("BEGIN IMMEDIATE", table, busyCode);
    // Set after BEGIN has succeeded; a busy failure leaves the flag false and nothing to roll
    // back.
    sqlTxn_ = true;
}

// Ends the write in either case, so the flag is false afterwards even when this throws. commit
// differs: it keeps a transaction whose COMMIT failed.
void SqliteConnection::endWrite(bool ok, const std::string& table) {
    if (!ok) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlTxn_ = false;
        return;
    }
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Read before the ROLLBACK, which would overwrite the code of the failed COMMIT.
        int ext = sqlite3_extended_errcode(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlTxn_ = false;
        fail(ext, table);
    }
    sqlTxn_ = false;
}

namespace {

// Reads closer together than this belong to one run (a loop over records);
// a person's moves are further apart. A screen's move makes a few reads at
// once; only a longer run keeps its transaction between reads, so that no
// screen left idle holds one (it would stop other programs' commits from
// restarting the write-ahead log).
constexpr std::int64_t kRunGapMicros = 2000;
// The counter starts at 0 for the first read of a run, so it reaches 8, and the transaction is
// kept, at the ninth read in close succession.
constexpr int kRunReads = 8;

}  // namespace

// Prepares the statement on first use and keeps it in the given slot. Failure gives null, not an
// exception, because the implicit read merely speeds up reading and its callers can do without it.
sqlite3_stmt* SqliteConnection::ownStmt(sqlite3_stmt*& slot, const char* sql) {
    if (!slot && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
        sqlite3_finalize(slot);
        slot = nullptr;
    }
    return slot;
}

// The first of the two copies of the header at the start of the WAL index
// (the "-shm" file): every commit changes it (frame count, change counter,
// salts when the log restarts).
bool SqliteConnection::walHeader(unsigned char* out) const {
    // Asks SQLite for its handle on the main file and maps the index through it. Shared memory
    // methods exist from interface version 2 on, hence the checks. The zero before &region means
    // "do not extend": an index that is not there gives false instead of being created.
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods ||
        f->pMethods->iVersion < 2 || !f->pMethods->xShmMap)
        return false;
    void volatile* region = nullptr;
    if (f->pMethods->xShmMap(f, 0, 32768, 0, &region) != SQLITE_OK || !region) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    // Other processes write to this memory, so it is read through volatile and copied out; later
    // comparisons work on the copy.
    const volatile unsigned char* p = static_cast<const volatile unsigned char*>(region);
    for (std::size_t i = 0; i < kWalHeaderSize; ++i) out[i] = p[i];
    return true;
}

// Calls nest, and the outermost one decides for the whole group. Keeping a transaction between
// reads saves taking and releasing the read lock each time; comparing the WAL header keeps such a
// run from missing a commit.
void SqliteConnection::readBegin() {
    if (readDepth_++ > 0) return;
    std::int64_t now = MonotonicMicros();
    // A pause of 2000 microseconds or more since the last read resets the count to 0; a shorter
    // one adds 1, capped at kRunReads so that a long loop cannot overflow it.
    runLength_ = now - lastReadEnd_ >= kRunGapMicros ? 0 : std::min(runLength_ + 1, kRunReads);
    keep_ = runLength_ >= kRunReads;
    // Inside a write transaction or a snapshot, those rule what is seen.
    if (sqlTxn_ || snapshotDepth_ > 0 || !keep_) {
        endImplicitRead();
        return;
    }
    unsigned char hdr[kWalHeaderSize];
    // If the header cannot be read there is no way to notice foreign commits, so no transaction is
    // kept and the read stands alone.
    bool known = walHeader(hdr);
    // An unchanged header means that the kept transaction still shows the newest state. A changed
    // or unreadable one ends it, and a new one may start below.
    if (implicitRead_) {
        if (known && std::memcmp(hdr, walHdr_, kWalHeaderSize) == 0) return;  // nothing committed since
        endImplicitRead();
    }
    // The header is taken before the transaction begins: a commit landing in
    // between only makes the next read start afresh, never miss it.
    if (!known || !sqlite3_get_autocommit(db_)) return;
    sqlite3_stmt* begin = ownStmt(beginStmt_, "BEGIN");
    if (!begin) return;
    // A failure here is not reported: the read still works, just in a transaction of its own.
    int rc = sqlite3_step(begin);
    sqlite3_reset(begin);
    if (rc != SQLITE_DONE) return;
    // Recorded together with the flag once BEGIN has succeeded, so the saved header belongs to the
    // transaction now open.
    std::memcpy(walHdr_, hdr, kWalHeaderSize);
    implicitRead_ = true;
}

// A call without a matching readBegin is ignored. The time is taken when the outermost read ends,
// so the gap measured next leaves out the duration of the query itself.
void SqliteConnection::readEnd() {
    if (readDepth_ == 0 || --readDepth_ > 0) return;
    if (!keep_) endImplicitRead();
    lastReadEnd_ = MonotonicMicros();
}

// Does nothing unless readBegin left a transaction open, so it can be called freely before other
// work. It does not throw, which lets the destructor use it.
void SqliteConnection::endImplicitRead() {
    if (!implicitRead_) return;
    implicitRead_ = false;
    // A transaction that only read: ending it releases the read lock.
    sqlite3_stmt* commit = ownStmt(commitStmt_, "COMMIT");
    int rc = commit ? sqlite3_step(commit) : SQLITE_ERROR;
    if (commit) sqlite3_reset(commit);
    // If COMMIT failed and the transaction is still open, it is rolled back; otherwise the next
    // BEGIN would fail. Nothing is lost, as nothing was written.
    if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Reading once through turns mapped reads off by setting their size to 0; other patterns restore
// the size set when the connection was opened.
void SqliteConnection::setReadPattern(ReadPattern pattern) {
    endImplicitRead();
    exec(pattern == ReadPattern::OnceThrough ? "PRAGMA mmap_size=0" : "PRAGMA mmap_size=" + std::to_string(kMmapSize),
         {}, 0);
}

// Snapshots are counted: inner calls add to the depth, and the outermost pair opens and closes the
// transaction. Reads in between see one state of the data, whatever other programs commit.
void SqliteConnection::beginSnapshot() {
    if (snapshotDepth_++ > 0) return;
    if (sqlTxn_) {
        // Takes back the count from above, so that a refused call leaves no snapshot behind.
        --snapshotDepth_;
        ThrowEngineError(code::kGeneral, "Cannot open a read snapshot during a write." + where({}));
    }
    // BEGIN alone starts nothing; the first read takes the snapshot.
    exec("BEGIN; SELECT 1 FROM _nv_tables LIMIT 1", {}, code::kTableBusy);
}

// A call without an open snapshot is ignored. COMMIT merely lets the view go, since beginWrite
// refuses writes meanwhile.
void SqliteConnection::endSnapshot() {
    if (snapshotDepth_ == 0 || --snapshotDepth_ > 0) return;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

// Sets the flag and sends no SQL. The write lock is taken by beginWrite, so a transaction that has
// changed nothing yet does not hold up other programs.
void SqliteConnection::startTransaction() {
    if (logicalTxn_) ThrowEngineError(code::kGeneral, "A transaction is already active." + where({}));
    logicalTxn_ = true;
}

// With no write made there is no SQL transaction, and the logical one simply ends. When COMMIT
// fails, the throw leaves both flags set, so InTransaction remains true for a retry or a Rollback.
void SqliteConnection::commit(const std::string& table) {
    if (sqlTxn_) {
        // A busy commit keeps the transaction so that the caller can try again.
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_), table);
        sqlTxn_ = false;
    }
    logicalTxn_ = false;
}

// Clears both flags whether or not anything had been written, so it may be called without a
// transaction.
void SqliteConnection::rollback() {
    if (sqlTxn_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlTxn_ = false;
    logicalTxn_ = false;
}

// Builds the description from the catalog in three steps: the table, its fields in column order,
// its indexes. Each statement sits in a block of its own, so its guard ends before the next one is
// prepared. An empty key or an unknown table gives nullopt; a read error throws.
std::optional<TableInfo> SqliteConnection::findTable(const std::string& tableName) {
    std::string key = TableKey(tableName);
    if (key.empty()) return std::nullopt;
    TableInfo info;
    {
        sqlite3_stmt* st = prepare("SELECT name, id FROM _nv_tables WHERE key = ?1", tableName);
        StmtGuard g(st);
        BindAll(st, {Value(key)});
        int rc = sqlite3_step(st);
        // DONE at the first step means that no row matched, which is an answer and not an error.
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) fail(sqlite3_extended_errcode(db_), tableName);
        info.key = key;
        // The text columns read in this method are declared NOT NULL in the catalog, so building a
        // string straight from the pointer is allowed.
        info.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        info.id = sqlite3_column_int64(st, 1);
    }
    info.def.name = info.name;
    {
        sqlite3_stmt* st =
            prepare("SELECT name, type, size, required FROM _nv_fields WHERE tkey = ?1 ORDER BY pos", tableName);
        StmtGuard g(st);
        BindAll(st, {Value(key)});
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            FieldDef f;
            f.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            f.type = TypeFromName(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            f.size = sqlite3_column_int(st, 2);
            f.required = sqlite3_column_int(st, 3) != 0;
            info.def.fields.push_back(f);
        }
        // The loop also stops on an error; without this test a table could come back with part of
        // its fields.
        if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), tableName);
    }
    {
        // The primary index sorts first because its flag bit is 1, and the rest follow in the
        // order they were added.
        sqlite3_stmt* st = prepare(
            "SELECT name, sqlname, fields, flags FROM _nv_indexes WHERE tkey = ?1 "
            "ORDER BY (flags & 1) DESC, rowid",
            tableName);
        StmtGuard g(st);
        BindAll(st, {Value(key)});
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            IndexInfo ii;
            ii.def.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            ii.sqlName = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            ii.def.fields = SplitFields(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            int flags = sqlite3_column_int(st, 3);
            // Flags are bits: 1 primary, 2 unique, 4 case-insensitive. A stored 5 is a primary
            // index that ignores case, a stored 6 a unique one that does.
            ii.def.primary = flags & 1;
            ii.def.unique = flags & 2;
            ii.def.caseInsensitive = flags & 4;
            info.indexes.push_back(ii);
        }
        if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), tableName);
    }
    // The plain definition repeats the indexes without their SQL names, in the same order, so a
    // position means the same index in both lists.
    for (const auto& i : info.indexes) info.def.indexes.push_back(i.def);
    return info;
}

namespace {

// A primary index is made as a unique index and not as the table's PRIMARY KEY, so rows keep a
// separate rowid, which cursors and updates address them by. The NOCASE here must match keyExpr,
// or SQLite could not use the index for those comparisons and orderings.
std::string IndexSql(const std::string& key, const std::string& sqlName, const IndexDef& ix) {
    std::string s = std::string(ix.unique || ix.primary ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + Quote(sqlName) +
                    " ON " + Quote(key) + " (";
    for (size_t i = 0; i < ix.fields.size(); ++i)
        s += (i ? ", " : "") + Quote(ix.fields[i]) + (ix.caseInsensitive ? " COLLATE NOCASE" : "");
    return s + ")";
}

}  // namespace

// Creates the SQL table under its key and records the given spelling, the fields and the indexes
// in the catalog. It is one write, so a failure at some step leaves neither a table without a
// description nor the reverse.
void SqliteConnection::storeTable(const TableDef& def) {
    const std::string key = TableKey(def.name);
    write(def.name, code::kTableBusy, [&] {
        // Columns get a type and nothing more: whether a field is required is kept in _nv_fields
        // and not enforced by SQLite.
        std::string sql = "CREATE TABLE " + Quote(key) + " (";
        for (size_t i = 0; i < def.fields.size(); ++i)
            sql += (i ? ", " : "") + Quote(def.fields[i].name) + " " + SqlType(def.fields[i].type);
        exec(sql + ")", def.name, code::kTableBusy);
        {
            // The new id is the highest one plus 1, and 0 + 1 in an empty catalog. The write lock
            // is already held, so two programs cannot pick the same id. autoinc_next is left to
            // its default of 1.
            sqlite3_stmt* st = prepare(
                "INSERT INTO _nv_tables(key, name, id) VALUES (?1, ?2, "
                "(SELECT COALESCE(MAX(id), 0) + 1 FROM _nv_tables))",
                def.name);
            StmtGuard g(st);
            BindAll(st, {Value(key), Value(def.name)});
            if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), def.name);
        }
        // The position stored here is what findTable sorts by, so it fixes the field order that
        // rows and field numbers rely on.
        for (size_t i = 0; i < def.fields.size(); ++i) {
            const auto& f = def.fields[i];
            sqlite3_stmt* st = prepare(
                "INSERT INTO _nv_fields(tkey, pos, name, type, size, required) VALUES (?1,?2,?3,?4,?5,?6)", def.name);
            StmtGuard g(st);
            BindAll(st, {Value(key), Value(static_cast<std::int64_t>(i)), Value(f.name), Value(FieldTypeName(f.type)),
                         Value(f.size), Value(f.required)});
            if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), def.name);
        }
        for (const auto& ix : def.indexes) addIndexRows(key, def.name, ix);
    });
}

// The index and its catalog row; the caller holds the write.
void SqliteConnection::addIndexRows(const std::string& key, const std::string& tableName, const IndexDef& ix) {
    // The SQL name is stored beside the given name, since index names in SQLite are shared by the
    // whole file while two tables may use the same name here.
    const std::string sqlName = IndexSqlName(key, ix);
    // Building a unique index over rows with duplicate keys fails with a key violation, before the
    // catalog row is written.
    exec(IndexSql(key, sqlName, ix), tableName, code::kTableBusy);
    sqlite3_stmt* st =
        prepare("INSERT INTO _nv_indexes(tkey, name, sqlname, fields, flags) VALUES (?1,?2,?3,?4,?5)", tableName);
    StmtGuard g(st);
    BindAll(st, {Value(key), Value(ix.name), Value(sqlName), Value(JoinFields(ix.fields)), Value(IndexFlags(ix))});
    if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), tableName, code::kTableBusy);
}

void SqliteConnection::storeIndex(const TableInfo& t, const IndexDef& ix) {
    write(t.name, code::kTableBusy, [&] { addIndexRows(t.key, t.name, ix); });
}

// The table is looked up first, because the SQL needs its key and the messages its stored
// spelling. SQLite drops the indexes along with the table, but the catalog rows have to be deleted
// separately, in the same write.
void SqliteConnection::dropTable(const std::string& tableName) {
    TableInfo t = table(tableName);
    write(t.name, code::kTableBusy, [&] {
        exec("DROP TABLE " + Quote(t.key), t.name, code::kTableBusy);
        for (const char* sql : {"DELETE FROM _nv_tables WHERE key = ?1", "DELETE FROM _nv_fields WHERE tkey = ?1",
                                "DELETE FROM _nv_indexes WHERE tkey = ?1"}) {
            sqlite3_stmt* st = prepare(sql, t.name);
            StmtGuard g(st);
            BindAll(st, {Value(t.key)});
            if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), t.name);
        }
    });
}

// Ordered by id, which grows as tables are added, so the list does not depend on the alphabet.
std::vector<std::string> SqliteConnection::tableNames() {
    std::vector<std::string> out;
    sqlite3_stmt* st = prepare("SELECT name FROM _nv_tables ORDER BY id", {});
    StmtGuard g(st);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    return out;
}

// Call this inside a write, as insertRow does; otherwise two programs could read the same counter.
// With 5 stored, no given number returns 5 and stores 6, a given 9 returns 9 and stores 10, and a
// given 3 returns 3 and stores nothing.
std::int64_t SqliteConnection::nextAutoInc(const TableInfo& t, std::optional<std::int64_t> given) {
    std::int64_t next = 1;
    {
        sqlite3_stmt* st = prepare("SELECT autoinc_next FROM _nv_tables WHERE key = ?1", t.name);
        StmtGuard g(st);
        BindAll(st, {Value(t.key)});
        if (sqlite3_step(st) == SQLITE_ROW) next = sqlite3_column_int64(st, 0);
    }
    std::int64_t value = given ? *given : next;
    std::int64_t newNext = std::max(next, value + 1);
    // A given number below the counter needs no update, which saves a statement.
    if (newNext != next) {
        sqlite3_stmt* st = prepare("UPDATE _nv_tables SET autoinc_next = ?1 WHERE key = ?2", t.name);
        StmtGuard g(st);
        BindAll(st, {Value(newNext), Value(t.key)});
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), t.name);
    }
    return value;
}

// ---------------------------------------------------------------- rows

std::int64_t SqliteConnection::insertRow(const TableInfo& info, std::vector<Value>& vals, const std::string& table) {
    // Fields that are null are left out of the INSERT and so become NULL, as the columns have no
    // default. The SQL therefore depends on which fields are set, and each combination gets its
    // own cached statement.
    std::int64_t rowid = 0;
    write(table, code::kRecordLocked, [&] {
        std::string cols, qs;
        std::vector<Value> binds;
        std::vector<std::string> names;
        for (size_t fi = 0; fi < info.def.fields.size(); ++fi) {
            const FieldDef& fd = info.def.fields[fi];
            Value& v = vals[fi];
            if (fd.type == FieldType::AutoInc) {
                std::optional<std::int64_t> given;
                if (!v.isNull()) given = v.asInt();
                // Written back into the caller's values, so that the caller learns the number
                // given. It shares the write with the insert, so a failed write undoes the counter
                // too.
                v = Value(nextAutoInc(info, given));
            }
            if (v.isNull()) continue;
            cols += (cols.empty() ? "" : ", ") + Quote(fd.name);
            qs += qs.empty() ? "?" : ", ?";
            binds.push_back(v);
            names.push_back(fd.name);
        }
        std::string sql = cols.empty() ? "INSERT INTO " + Quote(info.key) + " DEFAULT VALUES"
                                       : "INSERT INTO " + Quote(info.key) + " (" + cols + ") VALUES (" + qs + ")";
        sqlite3_stmt* st = prepare(sql, table);
        StmtGuard g(st);
        BindAll(st, binds, names, where(table));
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), table, code::kRecordLocked);
        // Read before another insert on this connection can replace it.
        rowid = sqlite3_last_insert_rowid(db_);
    });
    return rowid;
}

// fields and vals run in parallel, and fields must not be empty, or the SET list would be. For two
// fields the statement has three parameters, the last being the rowid.
bool SqliteConnection::updateRow(const TableInfo& info, const std::vector<int>& fields, const std::vector<Value>& vals,
                                 std::int64_t rowid, const std::string& table) {
    std::string sets;
    std::vector<std::string> names;
    for (int f : fields) {
        names.push_back(info.def.fields[static_cast<size_t>(f)].name);
        sets += (sets.empty() ? "" : ", ") + Quote(names.back()) + " = ?";
    }
    std::vector<Value> binds = vals;
    binds.push_back(Value(rowid));
    bool changed = false;
    write(table, code::kRecordLocked, [&] {
        sqlite3_stmt* st = prepare("UPDATE " + Quote(info.key) + " SET " + sets + " WHERE rowid = ?", table);
        StmtGuard g(st);
        BindAll(st, binds, names, where(table));
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), table, code::kRecordLocked);
        // SQLite counts rows matched, even when the new values equal the old. False therefore
        // means that the row no longer exists, not that nothing differed.
        changed = sqlite3_changes(db_) != 0;
    });
    return changed;
}

// Deleting a row that is already gone is no error; the caller is not told.
void SqliteConnection::deleteRow(const TableInfo& info, std::int64_t rowid, const std::string& table) {
    write(table, code::kRecordLocked, [&] {
        sqlite3_stmt* st = prepare("DELETE FROM " + Quote(info.key) + " WHERE rowid = ?", table);
        StmtGuard g(st);
        BindAll(st, {Value(rowid)});
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_), table, code::kRecordLocked);
    });
}

// The counter in _nv_tables is not touched, so AutoInc numbers continue after the last one given.
void SqliteConnection::emptyTable(const std::string& tableName) {
    TableInfo t = table(tableName);
    write(t.name, code::kTableBusy, [&] { exec("DELETE FROM " + Quote(t.key), t.name, code::kTableBusy); });
}

// Each call opens a separate lock file object on the data directory, owned by the caller.
std::unique_ptr<TableLocks> SqliteConnection::locks() {
    auto l = std::make_unique<LockFile>();
    l->open(location_);
    return l;
}

// ---------------------------------------------------------------- cursor reads

namespace {

// Reads rows for one cursor. It prepares its own statements instead of using the connection's
// prepare, which would end the implicit read transaction that a run of reads wants to keep. The
// connection and the cursor are held by reference and must outlive it.
class SqliteQueries final : public CursorQueries {
public:
    SqliteQueries(SqliteConnection& c, CursorImpl& cur) : c_(c), cur_(cur) {}
    ~SqliteQueries() override {
        reset();
        for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
    }
    // Has to run when the cursor's index or field list changes: the level cache is keyed by the
    // shape of the condition and would return SQL for the old index. stmts_ may stay, since its
    // key is the complete SQL text.
    void reset() override {
        for (auto& [k, st] : levelStmts_) sqlite3_finalize(st);
        levelStmts_.clear();
        selectList_.clear();
    }

    // Appends records up to want. len counts the valid ones, and out may be longer, with spare
    // records to be filled again. A record the filter rejects does not advance len, so the next
    // row overwrites it.
    bool level(Dir d, size_t eq, Cond c, const std::vector<Value>& binds, size_t want, std::vector<Rec>& out,
               size_t& len, Rec&) override {
        sqlite3_stmt* st = levelStmt(d, eq, c);
        // Declared before the guard, so it is destroyed after it: the statement is let go before
        // the read, and perhaps its transaction, ends.
        ReadScope rs(c_);
        StmtGuard g(st);
        BindAll(st, binds);
        bool filtering = cur_.filterOn && cur_.filterOn();
        // Covers the case that want is already reached and no step is made.
        int rc = SQLITE_DONE;
        while (len < want && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (len == out.size()) out.emplace_back();
            Rec& r = out[len];
            readInto(st, r);
            if (!filtering || cur_.accept(r)) ++len;
        }
        // When enough records were found, rc is still ROW, which is no error; hence the test on
        // len first.
        if (len < want && rc != SQLITE_DONE) c_.fail(sqlite3_extended_errcode(c_.db()), cur_.display);
        return false;
    }

    // Reads one row again by its rowid, with the same column list as level so that readInto fits
    // both. False means that the row has gone.
    bool readRow(std::int64_t rowid, Rec& out) override {
        sqlite3_stmt* st = stmt(selectList() + " WHERE rowid = ?");
        ReadScope rs(c_);
        StmtGuard g(st);
        BindAll(st, {Value(rowid)});
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            readInto(st, out);
            return true;
        }
        if (rc != SQLITE_DONE) c_.fail(sqlite3_extended_errcode(c_.db()), cur_.display);
        return false;
    }

    // range holds values for the leading key fields; an empty one counts the whole table. IS is
    // used because "= NULL" matches nothing, while IS finds the null keys. The cursor's filter is
    // not applied.
    std::int64_t count(const std::vector<Value>& range) override {
        std::string sql = "SELECT COUNT(*) FROM " + Quote(cur_.info.key);
        for (size_t i = 0; i < range.size(); ++i) sql += (i ? " AND " : " WHERE ") + keyExpr(i) + " IS ?";
        sqlite3_stmt* st = stmt(sql);
        ReadScope rs(c_);
        StmtGuard g(st);
        BindAll(st, range);
        if (sqlite3_step(st) != SQLITE_ROW) c_.fail(sqlite3_extended_errcode(c_.db()), cur_.display);
        return sqlite3_column_int64(st, 0);
    }

private:
    std::string fieldExpr(int tableField) const {
        return Quote(cur_.info.def.fields[static_cast<size_t>(tableField)].name);
    }
    // Used in conditions and in ORDER BY alike, so comparing and sorting follow the same collation
    // as the index.
    std::string keyExpr(size_t i) const {
        std::string e = fieldExpr(cur_.keyField[i]);
        if (cur_.index->def.caseInsensitive) e += " COLLATE NOCASE";
        return e;
    }
    // The order rowid, stored fields, hidden fields is relied on by readInto; change both
    // together.
    const std::string& selectList() {
        if (selectList_.empty()) {
            std::string s = "SELECT rowid";
            for (int f : cur_.storedField) s += ", " + fieldExpr(f);
            for (int f : cur_.hiddenField) s += ", " + fieldExpr(f);
            selectList_ = s + " FROM " + Quote(cur_.info.key);
        }
        return selectList_;
    }
    sqlite3_stmt* stmt(const std::string& sql) {
        auto it = stmts_.find(sql);
        if (it != stmts_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(c_.db(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                    nullptr);
        if (rc != SQLITE_OK) c_.fail(sqlite3_extended_errcode(c_.db()), cur_.display);
        stmts_.emplace(sql, st);
        return st;
    }
    // Builds the query for one step of a walk along the index: the first eq key fields are fixed
    // and at most one condition applies to what follows. On an index over A and B, a forward
    // Greater with eq = 1 gives A IS ? AND B > ? ordered by A, B, rowid.
    sqlite3_stmt* levelStmt(Dir d, size_t eq, Cond c) {
        // Direction goes into bit 24, eq into the bits from 8 up and the condition into the low
        // byte, so different shapes get different keys: backward with eq = 2 is 0x1000200 plus the
        // condition.
        std::uint32_t key =
            (d == Dir::Fwd ? 0u : 1u) << 24 | static_cast<std::uint32_t>(eq) << 8 | static_cast<std::uint32_t>(c);
        auto it = levelStmts_.find(key);
        if (it != levelStmts_.end()) return it->second;
        std::string where;
        for (size_t i = 0; i < eq; ++i) where += (i ? " AND " : "") + keyExpr(i) + " IS ?";
        std::string cond;
        switch (c) {
            case Cond::None:
                break;
            case Cond::Rowid:
                // Continues among rows whose key fields are equal, where the rowid is the
                // tie-breaker. Like Greater and Less it takes one more bound value after the eq
                // ones; NotNull and IsNull take none.
                cond = d == Dir::Fwd ? "rowid > ?" : "rowid < ?";
                break;
            case Cond::Greater:
                cond = keyExpr(eq) + " > ?";
                break;
            case Cond::NotNull:
                // SQLite sorts NULL before other values and "> NULL" is never true. Walking
                // forward out of the nulls therefore needs this condition, and walking backward
                // into them needs IsNull.
                cond = keyExpr(eq) + " IS NOT NULL";
                break;
            case Cond::Less:
                cond = keyExpr(eq) + " < ?";
                break;
            case Cond::IsNull:
                cond = keyExpr(eq) + " IS NULL";
                break;
        }
        if (!cond.empty()) where += (where.empty() ? "" : " AND ") + cond;
        const char* dir = d == Dir::Fwd ? "" : " DESC";
        std::string sql = selectList();
        if (!where.empty()) sql += " WHERE " + where;
        sql += " ORDER BY ";
        // The direction applies to all parts, so one index serves both ways. Ending with the rowid
        // gives rows with equal keys a fixed order, without which a continued read could skip or
        // repeat some.
        for (size_t i = 0; i < cur_.keyField.size(); ++i) sql += keyExpr(i) + dir + ", ";
        sql += std::string("rowid") + dir;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(c_.db(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                    nullptr);
        if (rc != SQLITE_OK) c_.fail(sqlite3_extended_errcode(c_.db()), cur_.display);
        levelStmts_.emplace(key, st);
        return st;
    }
    // A record has its stored fields first, then the calculated ones, then the hidden key fields.
    // With 3 stored, 2 calculated and 1 hidden, columns 1 to 3 fill slots 0 to 2, slots 3 and 4
    // become null and column 4 goes to slot 5.
    void readInto(sqlite3_stmt* st, Rec& r) {
        r.rowid = sqlite3_column_int64(st, 0);
        r.vals.resize(static_cast<size_t>(cur_.slotCount()));
        int col = 1;
        const int stored = cur_.stored, calc = cur_.calc;
        for (int i = 0; i < stored; ++i) ColumnInto(st, col++, r.vals[static_cast<size_t>(i)]);
        // Records are reused, so calculated values of an earlier row are cleared here.
        for (int i = 0; i < calc; ++i) r.vals[static_cast<size_t>(stored + i)].setNull();
        for (size_t h = 0; h < cur_.hiddenField.size(); ++h)
            ColumnInto(st, col++, r.vals[static_cast<size_t>(stored + calc) + h]);
    }

    SqliteConnection& c_;
    CursorImpl& cur_;
    std::string selectList_;
    std::unordered_map<std::uint32_t, sqlite3_stmt*> levelStmts_;
    std::unordered_map<std::string, sqlite3_stmt*> stmts_;
};

}  // namespace

std::unique_ptr<CursorQueries> SqliteConnection::queries(CursorImpl& cursor) {
    return std::make_unique<SqliteQueries>(*this, cursor);
}

// Creates the file with an empty catalog and refuses a directory that already has one. The journal
// mode comes before BEGIN because it cannot change inside a transaction; the three tables are then
// created together or not at all.
void CreateSqliteDataFile(const std::string& dir) {
    std::string file = dir + "/" + kDataFileName;
    if (::access(file.c_str(), F_OK) == 0)
        ThrowEngineError(code::kTableExists, "Directory already holds company data: " + dir);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL;"
                          "BEGIN;"
                          "CREATE TABLE _nv_tables(key TEXT PRIMARY KEY, name TEXT NOT NULL,"
                          " id INTEGER NOT NULL UNIQUE, autoinc_next INTEGER NOT NULL DEFAULT 1);"
                          "CREATE TABLE _nv_fields(tkey TEXT NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL,"
                          " type TEXT NOT NULL, size INTEGER NOT NULL, required INTEGER NOT NULL,"
                          " PRIMARY KEY(tkey, pos));"
                          "CREATE TABLE _nv_indexes(tkey TEXT NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
                          " sqlname TEXT NOT NULL, fields TEXT NOT NULL, flags INTEGER NOT NULL,"
                          " PRIMARY KEY(tkey, name));"
                          "COMMIT;",
                          nullptr, nullptr, nullptr);
    // Taken before the close, which ends the life of the message.
    std::string msg = db ? sqlite3_errmsg(db) : "cannot create";
    sqlite3_close(db);
    // The file is removed again on failure; left behind, it would make the next attempt stop at
    // the existence check above.
    if (rc != SQLITE_OK) {
        ::unlink(file.c_str());
        ThrowEngineError(code::kIoError, "Cannot create data file " + file + ": " + msg);
    }
}

}  // namespace norvane::db
