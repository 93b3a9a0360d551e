#include "norvane/db/backup.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "norvane/db/errors.h"
#include "norvane/db/session.h"

namespace norvane::db {

namespace {

// One raw SQLite handle, closed whatever happens.
class Handle {
public:
    Handle(const std::string& file, int flags, const char* what) {
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string detail = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);  // a failed open still made a handle
            db_ = nullptr;
            ThrowEngineError(code::kIoError, std::string("Cannot open ") + what + " " + file + " (" + detail + ").");
        }
        sqlite3_busy_timeout(db_, 2000);
        sqlite3_extended_result_codes(db_, 1);
    }
    ~Handle() { sqlite3_close_v2(db_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return db_; }
    // Runs statements; rc on failure (the message stays readable).
    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    [[noreturn]] void Fail(std::uint16_t code, const std::string& message) const {
        ThrowEngineError(code, message + (db_ ? std::string(" (") + sqlite3_errmsg(db_) + ")." : std::string(".")));
    }

private:
    sqlite3* db_ = nullptr;
};

// Copies every page of `from` into `to` in one step: the source is read in
// one read transaction, so the copy is of one moment.
void CopyPages(Handle& from, Handle& to, const std::string& what) {
    sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!b) to.Fail(code::kIoError, "Cannot start the copy " + what);
    int rc;
    do {
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const int err = sqlite3_errcode(to.get());
        to.Fail(err == SQLITE_FULL ? code::kIoError : code::kGeneral, "The copy " + what + " failed");
    }
}

std::string DataFile(const std::string& directory) { return directory + "/" + kDataFileName; }

}  // namespace

void BackupDataDirectory(const std::string& directory, const std::string& file) {
    // Opened for writing (SQLite falls back to reading on a write-protected
    // file) so that the write-ahead log and its index can be used; nothing is
    // written.
    Handle source(DataFile(directory), SQLITE_OPEN_READWRITE, "the data file");
    Handle copy(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "the backup file");
    CopyPages(source, copy, "of " + DataFile(directory) + " to " + file);
    // The copy stands alone: no log beside it to lose.
    if (copy.Exec("PRAGMA journal_mode=DELETE") != SQLITE_OK) copy.Fail(code::kIoError, "Cannot finish " + file);
}

std::string DataFileProblem(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return file + " cannot be opened.";
    }
    std::string problem;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        problem = file + " is not a data file (" + sqlite3_errmsg(db) + ").";
    } else {
        const int rc = sqlite3_step(st);
        const char* text = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : nullptr;
        if (rc != SQLITE_ROW)
            problem = file + " is not a data file (" + sqlite3_errmsg(db) + ").";
        else if (!text || std::string(text) != "ok")
            problem = file + " is damaged (" + (text ? text : "") + ").";
    }
    sqlite3_finalize(st);
    if (problem.empty() && sqlite3_exec(db, "SELECT 1 FROM _nv_tables LIMIT 0", nullptr, nullptr, nullptr) != SQLITE_OK)
        problem = file + " is an SQLite file but no company data file.";
    sqlite3_close(db);
    return problem;
}

namespace {
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
}  // namespace

void RestoreDataDirectory(const std::string& file, const std::string& directory, const std::string& keepCurrentAs) {
    // The company's own data file, under any name (a hard link too), would be
    // copied onto itself page by page, each page waiting on its own lock.
    if (SameFile(file, DataFile(directory)))
        ThrowEngineError(code::kBadDefinition, file + " is the data file of the company in " + directory +
                                                   " itself, not a backup of it: give a backup file.");
    if (std::string problem = DataFileProblem(file); !problem.empty()) ThrowEngineError(code::kNotADatabase, problem);
    Handle source(file, SQLITE_OPEN_READONLY, "the backup file");
    Handle target(DataFile(directory), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "the data file");
    // Every program with the company open holds a shared lock on the data
    // file; taking it exclusively fails while any does, and keeps out anyone
    // who comes later until the restore is over.
    sqlite3_busy_timeout(target.get(), 0);
    if (target.Exec("PRAGMA locking_mode=EXCLUSIVE") != SQLITE_OK || target.Exec("BEGIN EXCLUSIVE") != SQLITE_OK ||
        target.Exec("SELECT 1 FROM sqlite_master LIMIT 1") != SQLITE_OK)
        ThrowEngineError(code::kTableBusy, "The company in " + directory +
                                               " is in use: close every program that has it open, then restore again.");
    target.Exec("COMMIT");
    if (!keepCurrentAs.empty()) {
        Handle keep(keepCurrentAs, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "the copy of the current data");
        CopyPages(target, keep, "of the current data to " + keepCurrentAs);
        if (keep.Exec("PRAGMA journal_mode=DELETE") != SQLITE_OK)
            keep.Fail(code::kIoError, "Cannot finish " + keepCurrentAs);
    }
    CopyPages(source, target, "of " + file + " to " + DataFile(directory));
    // Fold the restored pages into the data file before anyone opens it.
    if (target.Exec("PRAGMA wal_checkpoint(TRUNCATE)") != SQLITE_OK)
        target.Fail(code::kIoError, "Cannot finish the restore into " + DataFile(directory));
}

}  // namespace norvane::db
