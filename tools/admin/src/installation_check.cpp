/*
 * Checks an installation, or a single data folder, and returns its problems as lines of text; an
 * empty list means none was found. CheckPath picks the folders and runs two layers on shared and
 * company folders: the engine's catalogue check, then a direct SQLite look at the data file that
 * skips what the first has reported. Language folders get a simpler check of tables and fields.
 * DescribeCheckedPlaces follows the same route from the settings to the companies, but only tells
 * where the data lies and on what file system.
 */
#include "norvane/admin/installation_check.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "norvane/db/file_system.h"
#include "norvane/rtl/settings.h"

namespace norvane::admin {
namespace fs = std::filesystem;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& LanguageTableNames() {
    static const std::vector<std::string> names = {"clmtEN", "clmtFR", "pickEN", "pickFR",
                                                   "reftEN", "reftFR", "sttmEN", "sttmFR"};
    return names;
}

namespace {

// One raw, read-only look at a data file, below the engine's catalogue.
class RawFile {
public:
    explicit RawFile(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and it must still be
            // closed. The null pointer then makes operator bool false; closing null again in the
            // destructor does nothing.
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~RawFile() { sqlite3_close(db_); }
    // A copy would close the same handle twice.
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    explicit operator bool() const { return db_ != nullptr; }
    // First column of every row; nullopt when the statement fails.
    std::optional<std::vector<std::string>> Column(const std::string& sql, const std::string& arg = {}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
        if (sqlite3_bind_parameter_count(st) > 0) sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // A NULL column comes back as a null pointer and is kept as an empty string, so the
            // row still counts.
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(st);
        // The loop also ends on an error, and then the rows read so far are discarded, so a caller
        // never takes a partial list for a full one.
        if (rc != SQLITE_DONE) return std::nullopt;
        return out;
    }
    std::string Error() const { return db_ ? sqlite3_errmsg(db_) : "cannot open"; }

private:
    sqlite3* db_ = nullptr;
};

// What the data file itself holds, whatever the catalogue says: the file
// passes SQLite's own check, and each table the folder needs exists with its
// fields and indexes. Tables already reported by the catalogue check are left
// to that report.
std::vector<std::string> StoredTableProblems(const std::string& dir, data::Place place,
                                             const std::vector<data::FolderProblem>& known) {
    std::vector<std::string> out;
    // A first problem without a table name concerns the whole folder, so looking further would
    // only repeat it.
    if (!known.empty() && known.front().table.empty()) return out;  // folder or data file unusable
    // On a database server the catalogue the first check read is the server's
    // own; there is no data file of ours to open.
    if (dir.rfind("postgresql://", 0) == 0 || dir.rfind("postgres://", 0) == 0) return out;
    RawFile raw((fs::path(dir) / db::kDataFileName).string());
    if (!raw) return {dir + ": the data file cannot be opened (" + raw.Error() + ")"};
    auto check = raw.Column("PRAGMA quick_check");
    if (!check) return {dir + ": the data file cannot be read (" + raw.Error() + ")"};
    // quick_check gives the single row "ok" for a sound file, otherwise rows describing the
    // damage, of which the first is reported. The table checks below are skipped then.
    if (check->empty() || check->front() != "ok") {
        std::string detail = check->empty() ? "" : check->front();
        return {dir + ": the data file is damaged (" + detail + ")"};
    }
    for (const auto& want : data::TablesOf(place)) {
        bool reported = false;
        for (const auto& k : known) reported = reported || data::TableKey(k.table) == data::TableKey(want.name);
        if (reported) continue;
        const std::string key = data::TableKey(want.name);
        const std::string where = dir + ": table " + want.name;
        auto columns = raw.Column("SELECT lower(name) FROM pragma_table_info(?1)", key);
        if (!columns || columns->empty()) {
            out.push_back(where + " is missing from the data file (its catalogue entry remains)");
            continue;
        }
        for (const auto& f : want.fields) {
            bool found = false;
            for (const auto& c : *columns) found = found || c == data::TableKey(f.name);
            if (!found) out.push_back(where + " lacks field " + f.name + " in the data file");
        }
        // The index names come from the file's own _nv_indexes table, not from the wanted
        // definition; each one recorded there must really exist in sqlite_master.
        auto indexes = raw.Column("SELECT sqlname FROM _nv_indexes WHERE tkey = ?1", key);
        for (const auto& ix : indexes ? *indexes : std::vector<std::string>{}) {
            auto there = raw.Column("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?1", ix);
            if (!there || there->empty()) out.push_back(where + " lacks its index " + ix + " in the data file");
        }
    }
    return out;
}

void Append(std::vector<std::string>& out, const std::vector<data::FolderProblem>& problems) {
    for (const auto& p : problems) out.push_back(p.message);
}

// The catalogue's view, then the data file's own.
void CheckDataFolder(std::vector<std::string>& out, const std::string& dir, data::Place place,
                     std::vector<data::FolderProblem>* problemsOut = nullptr) {
    auto problems = data::CheckFolder(dir, place);
    Append(out, problems);
    for (auto& line : StoredTableProblems(dir, place, problems)) out.push_back(std::move(line));
    // Moved out last, because both steps above still read the list.
    if (problemsOut) *problemsOut = std::move(problems);
}

std::vector<std::string> CheckLanguages(const std::string& dir) {
    std::vector<std::string> out;
    // The path may also be a data directory only the engine recognizes, so both tests must fail
    // before the folder is called missing.
    if (!fs::is_directory(dir) && !db::Database::IsDataDirectory(dir)) return {dir + ": folder missing"};
    db::Database database;
    database.Params().push_back("path=" + dir);
    try {
        database.Open();
    } catch (const std::exception& e) {
        return {dir + ": " + e.what()};
    }
    // Only the field list of this definition is used, so the table name given is arbitrary.
    const auto want = data::LanguageTableDef("x");
    for (const auto& name : LanguageTableNames()) {
        if (!database.TableExists(name)) {
            out.push_back(dir + ": language table " + name + " missing");
            continue;
        }
        const auto have = database.GetTableDef(name);
        for (const auto& f : want.fields) {
            bool found = false;
            for (const auto& h : have.fields) found = found || data::TableKey(h.name) == data::TableKey(f.name);
            if (!found) out.push_back(dir + ": language table " + name + " lacks field " + f.name);
        }
    }
    return out;
}

// Throws if the table can't be opened or read: CheckPath calls it only after finding comp usable,
// and DescribeCheckedPlaces catches the exception.
std::vector<std::string> CompanyCodes(const std::string& shared) {
    std::vector<std::string> codes;
    db::Table comp("comp");
    comp.SetDatabaseName(shared);
    comp.SetTableName(data::tbl::kComp);
    comp.Open();
    for (comp.First(); !comp.Eof(); comp.Next()) codes.push_back(comp.FieldByName("Comp_Code").AsString());
    comp.Close();
    return codes;
}

}  // namespace

// A path holding norvane.ini is checked as a whole installation and kind is ignored. Otherwise
// kind must be "languages", "shared" or "company"; another value throws std::invalid_argument.
std::vector<std::string> CheckPath(const std::string& path, const std::string& kind) {
    std::vector<std::string> out;
    const fs::path ini = fs::path(path) / "norvane.ini";
    if (fs::is_regular_file(ini)) {
        const auto settings = SettingsStore::Open(ini.string());
        const std::string dataRoot = data::ToForwardSlashes(settings.DataRoot());
        // Trailing slashes are cut, so "/data/" becomes "/data", while a lone "/" is kept.
        std::string shared = dataRoot;
        while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
        std::vector<data::FolderProblem> sharedProblems;
        CheckDataFolder(out, shared, data::Place::Shared, &sharedProblems);
        // Companies can be listed only if comp itself has no reported problem and the shared
        // folder as a whole is usable. Problems in other shared tables don't stop the company
        // checks.
        bool compReadable = true;
        for (const auto& p : sharedProblems) compReadable = compReadable && data::TableKey(p.table) != "comp";
        if (compReadable && !sharedProblems.empty() && sharedProblems.front().table.empty()) compReadable = false;
        if (compReadable) {
            const auto codes = CompanyCodes(shared);
            if (codes.empty()) out.push_back(shared + ": comp.DB names no company");
            for (const auto& code : codes)
                CheckDataFolder(out, data::CompanyDirectory(dataRoot, code), data::Place::Company);
        }
        // Runs even when the shared folder failed, so one call reports both.
        for (auto& line : CheckLanguages(settings.LanguageDir())) out.push_back(std::move(line));
        return out;
    }
    if (kind == "languages") return CheckLanguages(path);
    if (kind == "shared") {
        CheckDataFolder(out, path, data::Place::Shared);
        return out;
    }
    if (kind != "company") throw std::invalid_argument("unknown folder kind \"" + kind + "\"");
    CheckDataFolder(out, path, data::Place::Company);
    return out;
}

}  // namespace norvane::admin

namespace norvane::admin {

namespace {

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool OnServer(const std::string& dir) { return dir.rfind("postgresql://", 0) == 0 || dir.rfind("postgres://", 0) == 0; }

std::string FileSystemLine(const std::string& dir) {
    // Tested first, since a server address is no local directory and would be reported as a
    // missing folder.
    if (OnServer(dir)) return dir + ": on the database server";
    if (!fs::is_directory(dir)) return dir + ": folder missing";
    const db::FileSystemKind kind = db::FileSystemOf(dir);
    if (!kind.network) return dir + ": file system " + kind.name;
    return dir + ": file system " + kind.name +
           ", a network file system: its companies are only read here (no change is saved); "
           "put them on the database server with norvane-admin copy";
}

}  // namespace

// Returns one line per place, in the order the check visits them: the settings file, the shared
// folder, then each company. Without norvane.ini, the path itself is the only place described.
std::vector<std::string> DescribeCheckedPlaces(const std::string& path) {
    std::vector<std::string> out;
    const fs::path ini = fs::path(path) / "norvane.ini";
    std::error_code ec;
    // With the error code, a path that can't be examined counts as having no settings file instead
    // of throwing here.
    if (!fs::is_regular_file(ini, ec)) {
        out.push_back(FileSystemLine(path));
        return out;
    }
    std::string read = "settings read: " + ini.string();
    // The test above follows links, so a linked settings file gets this far; naming its target
    // shows which file is really in use.
    if (fs::is_symlink(ini, ec)) read += " (a link to " + fs::canonical(ini, ec).string() + ")";
    out.push_back(read);
    const auto settings = SettingsStore::Open(ini.string());
    const std::string dataRoot = data::ToForwardSlashes(settings.DataRoot());
    std::string shared = dataRoot;
    while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
    out.push_back(FileSystemLine(shared));
    std::vector<std::string> codes;
    try {
        codes = CompanyCodes(shared);
    } catch (const std::exception&) {
        // The check itself reports a shared folder it cannot read.
    }
    for (const auto& code : codes) out.push_back(FileSystemLine(data::CompanyDirectory(dataRoot, code)));
    return out;
}

}  // namespace norvane::admin
