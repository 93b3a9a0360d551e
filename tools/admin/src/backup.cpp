/*
 * Copies the data of one company, shared or language folder into a single SQLite file and puts
 * such a file back, for folders on disk and for schemas on a database server. A backup is built
 * under a pending name, labelled with its kind and its tables, checked, and only then moved into
 * place. A restore reads that label and refuses a wrong kind or a missing table before it changes
 * the target. Server data passes through a working folder in both directions, and the company's
 * own files travel inside the backup in a table of their own.
 */
#include "norvane/admin/backup.h"

#include "company_logo.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "norvane/admin/copy_data.h"
#include "norvane/admin/installation_check.h"
#include "norvane/data/tables.h"
#include "norvane/db/backup.h"
#include "norvane/db/company_files.h"
#include "norvane/db/errors.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/tools/output_file.h"

namespace norvane::admin {

namespace fs = std::filesystem;

namespace {

// A company on a database server: what stands in the way of reaching it, said
// as the server says it, not as a missing folder.
bool OnServer(const std::string& location) {
    // Has three outcomes: false for a folder on disk, true for a server that can be reached, and
    // an exception with the server's own message when it cannot. Callers must ask this before any
    // file system test, since a server location is no path.
    if (!db::DescribeServerLocation(location)) return false;
    if (auto problem = db::ServerLocationProblem(location)) throw std::runtime_error(*problem);
    return true;
}

// One SQLite file read or written below the engine: the label a backup
// carries, and the tables a file really holds.
class RawFile {
public:
    RawFile(const std::string& file, int flags) {
        // SQLite can hand back a handle even when opening fails; it holds the message and must
        // still be closed. That is done here because a destructor does not run for an object whose
        // constructor throws.
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error(file + " cannot be opened (" + why + ").");
        }
        // Lets a statement wait up to 2000 milliseconds for another connection's lock before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 2000);
    }
    ~RawFile() { sqlite3_close(db_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Returns the first column of each row as text, with NULL as an empty string. A query that
    // cannot be prepared, for instance because its table does not exist, gives an empty list;
    // ReadLabel depends on this for files that carry no label.
    std::vector<std::string> Column(const std::string& sql) const {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(st);
        return out;
    }
    // Runs one or more statements separated by semicolons, for which no rows are wanted. The
    // message belongs to SQLite's allocator, so it is copied and freed before the throw.
    void Exec(const std::string& sql, const std::string& what) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string why = err ? err : "";
            sqlite3_free(err);
            throw std::runtime_error("Cannot " + what + " (" + why + ").");
        }
    }
    // Runs one statement with two text values and expects it to end without a row, as an INSERT
    // does. If preparing fails, rc keeps that error, finalizing the null statement does nothing,
    // and the test at the end throws.
    void Bind(const std::string& sql, const std::string& a, const std::string& b, const std::string& what) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(st, 1, a.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, b.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error("Cannot " + what + " (" + sqlite3_errmsg(db_) + ").");
    }

    void PutFile(const std::string& name, const std::string& bytes) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, "INSERT INTO _nv_files(name, bytes) VALUES (?1, ?2)", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            // The content is bound with its length, so zero bytes within a picture are kept; text
            // bound with -1 would end at the first of them.
            sqlite3_bind_blob64(st, 2, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("Cannot keep ") + name + " in the backup (" + sqlite3_errmsg(db_) +
                                     ").");
    }
    // Gives name and content pairs in name order. A file without the table, such as a backup taken
    // from a folder on disk, gives an empty list and not an error.
    std::vector<std::pair<std::string, std::string>> Files() const {
        std::vector<std::pair<std::string, std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT name, bytes FROM _nv_files ORDER BY name", -1, &st, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // SQLite's pointers last only until the next step, so both values are copied into the
            // list. An empty blob comes back as a null pointer and is stored as an empty string.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, 1));
            const int size = sqlite3_column_bytes(st, 1);
            out.emplace_back(name ? name : "", bytes ? std::string(bytes, static_cast<std::size_t>(size)) : "");
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// What a backup says it is: a table of its own, dropped again on restore.
constexpr const char* kLabelTable = "_nv_backup";

// These words are written into the label and compared again on restore. If one were changed,
// existing labels would no longer be recognised and their kind would have to be guessed from the
// tables.
const char* KindName(data::Place p) {
    switch (p) {
        case data::Place::Company:
            return "company";
        case data::Place::Shared:
            return "shared";
        default:
            return "languages";
    }
}

// The reverse of KindName, built on it so that the two cannot drift apart. The comparison is
// exact: "shared" is found, "Shared" gives nothing.
std::optional<data::Place> PlaceNamed(const std::string& name) {
    for (data::Place p : {data::Place::Company, data::Place::Shared, data::Place::Languages})
        if (name == KindName(p)) return p;
    return std::nullopt;
}

// The tables a folder of that kind must hold, by the engine's key.
std::vector<std::string> RequiredTables(data::Place place) {
    std::vector<std::string> out;
    if (place == data::Place::Languages) {
        for (const auto& n : LanguageTableNames()) out.push_back(n);
        return out;
    }
    for (const auto& t : data::TablesOf(place)) out.push_back(t.name);
    return out;
}

// The engine's tables the file really holds (catalogued and there), by key.
std::set<std::string> HeldTables(const RawFile& f) {
    // A table counts only when it is both in SQLite's own list and in the engine's catalogue. If
    // the catalogue names cli and inv but only cli exists, the result is cli alone. The label and
    // file tables are left out as long as the catalogue does not name them.
    std::set<std::string> stored;
    for (const auto& n : f.Column("SELECT lower(name) FROM sqlite_master WHERE type = 'table'")) stored.insert(n);
    std::set<std::string> out;
    for (const auto& key : f.Column("SELECT key FROM _nv_tables"))
        if (stored.count(data::TableKey(key))) out.insert(data::TableKey(key));
    return out;
}

// Which kind of data the tables are, by the table only that kind holds.
std::optional<data::Place> KindOf(const std::set<std::string>& tables) {
    // The order decides when a file holds tables of more than one kind: cli makes it a company
    // even if comp is there too. An empty set has no kind.
    if (tables.count("cli")) return data::Place::Company;
    if (tables.count("comp")) return data::Place::Shared;
    for (const auto& n : LanguageTableNames())
        if (tables.count(data::TableKey(n))) return data::Place::Languages;
    return std::nullopt;
}

struct BackupLabel {
    std::optional<data::Place> kind;
    std::vector<std::string> tables;  // as they were when the backup was taken
};

// Without a label table both queries give nothing, so kind and tables stay empty. The caller then
// falls back on the tables the file holds.
BackupLabel ReadLabel(const RawFile& f) {
    BackupLabel label;
    const auto kinds = f.Column(std::string("SELECT value FROM ") + kLabelTable + " WHERE name = 'kind'");
    if (!kinds.empty()) label.kind = PlaceNamed(kinds.front());
    label.tables = f.Column(std::string("SELECT value FROM ") + kLabelTable + " WHERE name = 'table'");
    return label;
}

std::string List(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The copy says what it is, so that it is never put back as the wrong kind
// of data, nor short of a table it had.
void LabelBackup(const std::string& file) {
    // The held tables are read before the label table is made. All label rows go in with one
    // transaction, so an error on the way leaves no partial label: closing the connection rolls it
    // back.
    RawFile copy(file, SQLITE_OPEN_READWRITE);
    const std::set<std::string> held = HeldTables(copy);
    const auto kind = KindOf(held);
    copy.Exec("BEGIN", "label the backup");
    copy.Exec(std::string("CREATE TABLE ") + kLabelTable + "(name TEXT NOT NULL, value TEXT NOT NULL)",
              "label the backup");
    const std::string insert = std::string("INSERT INTO ") + kLabelTable + "(name, value) VALUES (?1, ?2)";
    // When the tables fit no known kind the row is left out; the table names are still recorded,
    // and a restore then tries KindOf itself.
    if (kind) copy.Bind(insert, "kind", KindName(*kind), "label the backup");
    for (const auto& t : held) copy.Bind(insert, "table", t, "label the backup");
    copy.Exec("COMMIT", "label the backup");
}

// A folder of the program's own, removed with everything in it at the end.
struct WorkFolder {
    fs::path path;
    explicit WorkFolder(fs::path p) : path(std::move(p)) { fs::create_directories(path); }
    // The session's connections are dropped first, so that none still has a file open in the
    // folder being deleted. The error code form of remove_all keeps a failed removal from throwing
    // out of a destructor.
    ~WorkFolder() {
        db::Session::Default().DropTemporaryDatabases();
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
};

// A company on a server into one SQLite file: its tables copied from one
// moment of the server into a data file of their own, its files kept in it.
std::uintmax_t BackupServerCompany(const std::string& location, const std::string& file) {
    tools::CheckOutputTarget(file);
    tools::PendingOutput pending(file);
    // The working folder takes the pending file's path with .d added, so it lies beside it. The
    // finished file can then be renamed into place, which works only within one file system.
    WorkFolder work(pending.path().string() + ".d");
    CopyPlace(location, work.path.string(), false, false);
    db::Session::Default().DropTemporaryDatabases();  // the last connection folds the log into the file
    const std::string built = (work.path / db::kDataFileName).string();
    {
        RawFile copy(built, SQLITE_OPEN_READWRITE);
        // Leaves write-ahead logging, so that the backup is one complete file. A log beside it
        // would stay behind when only the main file is renamed.
        copy.Exec("PRAGMA journal_mode=DELETE", "finish the backup");
        copy.Exec("CREATE TABLE _nv_files(name TEXT PRIMARY KEY, bytes BLOB NOT NULL)", "keep the company's files");
        for (const auto& name : db::CompanyFileNames(location))
            if (auto bytes = db::ReadCompanyFile(location, name)) copy.PutFile(name, *bytes);
    }
    // The block above has closed its connection by now; LabelBackup opens one of its own, and no
    // connection may be open when the file is renamed.
    LabelBackup(built);
    fs::rename(built, pending.path());
    // The file is checked in its final state, with label and company files in it. A problem throws
    // before PutInPlace, so a bad copy does not take the name the user asked for.
    if (std::string problem = db::DataFileProblem(pending.path().string()); !problem.empty())
        throw std::runtime_error("The copy did not check out: " + problem);
    const std::uintmax_t size = fs::file_size(pending.path());
    pending.PutInPlace();
    return size;
}

// Opens every table of the company exclusively, and lets go at once: a clerk
// who has the company open holds its tables, and the restore is refused.
void RefuseWhileInUse(const std::string& location) {
    db::Database place;
    place.Params().push_back("path=" + location);
    for (const auto& name : place.TableNames()) {
        db::Table t("restore_check");
        t.SetDatabaseName(location);
        t.SetTableName(name);
        // Must be set before Open, which is the call that asks for the table. Only the busy code
        // is reworded as "in use"; any other engine error is passed on unchanged.
        t.Exclusive = true;
        try {
            t.Open();
        } catch (const EDBEngineError& e) {
            if (e.last().code == db::code::kTableBusy)
                throw std::runtime_error("The company at " + location +
                                         " is in use: close every program that has it open, then restore again.");
            throw;
        }
        t.Close();
    }
    // Drops the connections this check opened, so that they do not stand in the way of the restore
    // that follows.
    db::Session::Default().DropTemporaryDatabases();
}

}  // namespace

// Returns the size of the finished backup in bytes. The size is read before PutInPlace, while the
// file is still at the pending path.
std::uintmax_t BackupCompany(const std::string& dataFolder, const std::string& file) {
    if (OnServer(dataFolder)) return BackupServerCompany(dataFolder, file);
    if (!db::Database::IsDataDirectory(dataFolder))
        throw std::runtime_error(dataFolder + " holds no company data (" + db::kDataFileName + " is missing).");
    tools::CheckOutputTarget(file);
    tools::PendingOutput pending(file);
    db::BackupDataDirectory(dataFolder, pending.path().string());
    // The label is added before the check, so the check covers the file exactly as it will be
    // kept.
    LabelBackup(pending.path().string());
    if (std::string problem = db::DataFileProblem(pending.path().string()); !problem.empty())
        throw std::runtime_error("The copy did not check out: " + problem);
    const std::uintmax_t size = fs::file_size(pending.path());
    pending.PutInPlace();
    return size;
}

// Makes all its tests on the backup and the target first and throws from them with the target
// unchanged. The result names the file that holds the replaced data, and is empty when none was
// set aside.
RestoreResult RestoreCompany(const std::string& file, const std::string& dataFolder, const std::string& kindName) {
    if (!fs::is_regular_file(file)) throw std::runtime_error(file + " is not a backup file.");
    const bool server = OnServer(dataFolder);
    if (!server && !fs::is_directory(dataFolder))
        throw std::runtime_error("The folder " + dataFolder + " does not exist.");
    if (std::string problem = db::DataFileProblem(file); !problem.empty()) throw std::runtime_error(problem);

    // What the folder is to become: as asked, else what it holds now, else a company.
    const fs::path dataFile = fs::path(dataFolder) / db::kDataFileName;
    std::optional<data::Place> want;
    if (!kindName.empty()) {
        want = PlaceNamed(kindName);
        if (!want) throw std::invalid_argument("unknown folder kind \"" + kindName + "\"");
    }
    std::set<std::string> heldNow;
    if (server) {
        db::Database place;
        place.Params().push_back("path=" + dataFolder);
        for (const auto& name : place.TableNames()) heldNow.insert(data::TableKey(name));
    } else if (fs::exists(dataFile)) {
        std::error_code ec;
        // Compares the files themselves and not their spelling, so a link to the data file is
        // recognised too. With the error code form, a failed comparison counts as different and
        // does not throw.
        if (fs::equivalent(file, dataFile, ec))
            throw std::runtime_error(file + " is the data file of " + dataFolder +
                                     " itself, not a backup of it: give a backup file.");
        // The RawFile is a temporary and closes at the end of this statement, so the data file is
        // no longer open here when it is replaced further down.
        heldNow = HeldTables(RawFile(dataFile.string(), SQLITE_OPEN_READONLY));
    }
    // With no kind named, a folder that holds comp stays a shared folder and one without tables
    // becomes a company. From here on want has a value, so a backup of no known kind, which
    // compares unequal, is refused below.
    if (!want) want = KindOf(heldNow);
    if (!want) want = data::Place::Company;

    {
        const RawFile backup(file, SQLITE_OPEN_READONLY);
        const BackupLabel label = ReadLabel(backup);
        const std::set<std::string> held = HeldTables(backup);
        // The label outranks the tables; these are asked only when it is missing or names no known
        // kind.
        const auto kind = label.kind ? label.kind : KindOf(held);
        if (kind != want)
            throw std::runtime_error(
                file + " is a backup of " +
                (kind ? std::string("a ") + KindName(*kind) + " folder" : "no known kind of data") + ", not of a " +
                KindName(*want) + " folder: nothing was restored.");
        std::vector<std::string> missing;
        std::vector<std::string> expected = RequiredTables(*want);
        for (const auto& t : label.tables) expected.push_back(t);
        // A table may be both required for the kind and listed in the label. The set lets it into
        // the message once, by its key, so that one missing table is not reported as two.
        std::set<std::string> named;
        for (const auto& t : expected) {
            const std::string key = data::TableKey(t);
            if (!held.count(key) && named.insert(key).second) missing.push_back(t);
        }
        if (!missing.empty())
            throw std::runtime_error(file + " lacks table" + (missing.size() > 1 ? "s " : " ") + List(missing) +
                                     ": nothing was restored.");
    }

    RestoreResult result;
    if (server) {
        // The backup's tables replace the company's in one transaction, from
        // a private copy of the file (it is only read).
        RefuseWhileInUse(dataFolder);
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a string constant. The folder it makes is open to its owner only.
        char pattern[] = "/tmp/norvane-restore-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("Cannot make a working folder for the restore.");
        WorkFolder work{fs::path(pattern)};
        fs::copy_file(file, work.path / db::kDataFileName);
        // The files are read, and this connection closed, before CopyPlace opens the folder. They
        // are written only after the tables have been copied, so a failed copy leaves the
        // company's files alone.
        const auto files = RawFile((work.path / db::kDataFileName).string(), SQLITE_OPEN_READONLY).Files();
        CopyPlace(work.path.string(), dataFolder, true, false);
        for (const auto& [name, bytes] : files) db::WriteCompanyFile(dataFolder, name, bytes);
        return result;
    }
    if (fs::exists(dataFile)) {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        fs::path keep = fs::path(dataFolder) / (std::string("norvane-before-restore-") + stamp + ".db");
        // exists follows links and calls a dangling one missing, so is_symlink is asked as well. A
        // second restore within the same second finds the name taken and gets -2 before the
        // extension, the next one -3.
        for (int n = 2; fs::exists(keep) || fs::is_symlink(keep); ++n)
            keep = fs::path(dataFolder) /
                   (std::string("norvane-before-restore-") + stamp + "-" + std::to_string(n) + ".db");
        result.keptAs = keep.string();
    }
    db::RestoreDataDirectory(file, dataFolder, result.keptAs);
    // The label belongs to the backup, not to the company; the files a server
    // company kept in it go beside the data, the logo's pointer naming its
    // picture there.
    std::vector<std::pair<std::string, std::string>> kept;
    {
        // The block closes this connection before the company's files are written. The list is
        // read first because the same block then drops the table it comes from.
        RawFile restored(dataFile.string(), SQLITE_OPEN_READWRITE);
        kept = restored.Files();
        restored.Exec(std::string("DROP TABLE IF EXISTS ") + kLabelTable + "; DROP TABLE IF EXISTS _nv_files",
                      "finish the restore");
    }
    for (const auto& [name, bytes] : kept) db::WriteCompanyFile(dataFolder, name, bytes);
    // Reads the logo back and puts it again so that its pointer names the picture in this folder
    // and not where the server copy had it. Without files in the backup the folder's own logo is
    // left as it is.
    if (!kept.empty()) {
        if (auto logo = ReadCompanyLogo(dataFolder)) PutCompanyLogo(dataFolder, *logo);
    }
    return result;
}

}  // namespace norvane::admin
