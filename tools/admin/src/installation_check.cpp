#include "norvane/admin/installation_check.h"

#include "company_logo.h"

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
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~RawFile() { sqlite3_close(db_); }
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
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(st);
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
                                             const std::vector<data::FolderProblem>& known, bool full) {
    std::vector<std::string> out;
    if (!known.empty() && known.front().table.empty()) return out;  // folder or data file unusable
    // On a database server the company's catalogue is compared with the
    // server's own: someone may have changed the tables by hand.
    if (db::DescribeServerLocation(dir)) {
        try {
            for (const auto& p : db::ServerStorageProblems(dir)) out.push_back(dir + ": " + p);
        } catch (const std::exception& e) {
            out.push_back(dir + ": " + e.what());
        }
        return out;
    }
    RawFile raw((fs::path(dir) / db::kDataFileName).string());
    if (!raw) return {dir + ": the data file cannot be opened (" + raw.Error() + ")"};
    auto check = raw.Column(full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
    if (!check) return {dir + ": the data file cannot be read (" + raw.Error() + ")"};
    if (check->empty() || check->front() != "ok") {
        std::string detail = check->empty() ? "" : check->front();
        for (std::size_t i = 1; i < check->size() && i < 5; ++i) detail += "; " + (*check)[i];
        if (check->size() > 5) detail += "; ...";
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
        auto indexes = raw.Column("SELECT sqlname FROM _nv_indexes WHERE tkey = ?1", key);
        for (const auto& ix : indexes ? *indexes : std::vector<std::string>{}) {
            auto there = raw.Column("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?1", ix);
            if (!there || there->empty()) out.push_back(where + " lacks its index " + ix + " in the data file");
        }
    }
    return out;
}

// A layout with a logo row prints only when arecfrmI.dat names a picture the
// statement run can read: on a server among the company's files, in a folder
// where the pointer says.
std::vector<std::string> LogoProblems(const std::string& dir) {
    std::vector<std::string> layoutsWithLogo;
    for (const char* layout : {data::tbl::kArecfrm, data::tbl::kEarecfrm}) {
        try {
            db::Table t("logo_rows");
            t.SetDatabaseName(dir);
            t.SetTableName(layout);
            t.ReadOnly = true;
            t.Open();
            bool found = false;
            for (t.First(); !t.Eof() && !found; t.Next()) found = t.FieldByName("Arecfrm_field").AsString() == "~";
            t.Close();
            if (found) layoutsWithLogo.push_back(layout);
        } catch (const std::exception&) {
            // A missing or damaged layout table is reported by the table checks.
        }
    }
    if (layoutsWithLogo.empty()) return {};
    std::string layouts;
    for (const auto& l : layoutsWithLogo) layouts += (layouts.empty() ? "" : ", ") + l;
    const std::string where = dir + ": the layout " + layouts + " prints a logo, but ";
    std::optional<CompanyLogo> logo;
    try {
        logo = ReadCompanyLogo(dir);
    } catch (const std::exception& e) {
        return {where + "its logo cannot be read (" + e.what() + ")"};
    }
    if (!logo) return {where + "arecfrmI.dat is missing"};
    std::string line = logo->pointer.substr(0, logo->pointer.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string named = FirstItem(line);
    if (named.empty()) return {where + "arecfrmI.dat names no picture"};
    for (char& c : named)
        if (c == '\\') c = '/';
    std::error_code ec;
    const bool there =
        db::DescribeServerLocation(dir) ? logo->pictureBytes.has_value() : fs::is_regular_file(named, ec);
    if (!there) return {where + "the picture " + named + " named by arecfrmI.dat is missing"};
    return {};
}

void Append(std::vector<std::string>& out, const std::vector<data::FolderProblem>& problems) {
    for (const auto& p : problems) out.push_back(p.message);
}

// The catalogue's view, then the data file's own.
void CheckDataFolder(std::vector<std::string>& out, const std::string& dir, data::Place place, bool full,
                     std::vector<data::FolderProblem>* problemsOut = nullptr) {
    // A server that cannot be reached, or refuses the login, is said to be so.
    if (db::DescribeServerLocation(dir)) {
        if (auto problem = db::ServerLocationProblem(dir)) {
            out.push_back(dir + ": " + *problem);
            if (problemsOut) *problemsOut = {{"", "", *problem}};
            return;
        }
    }
    auto problems = data::CheckFolder(dir, place);
    Append(out, problems);
    for (auto& line : StoredTableProblems(dir, place, problems, full)) out.push_back(std::move(line));
    if (place == data::Place::Company && (problems.empty() || !problems.front().table.empty()))
        for (auto& line : LogoProblems(dir)) out.push_back(std::move(line));
    if (problemsOut) *problemsOut = std::move(problems);
}

std::vector<std::string> CheckLanguages(const std::string& dir) {
    std::vector<std::string> out;
    if (db::DescribeServerLocation(dir)) {
        if (auto problem = db::ServerLocationProblem(dir)) return {dir + ": " + *problem};
    } else if (!fs::is_directory(dir) && !db::Database::IsDataDirectory(dir)) {
        return {dir + ": folder missing"};
    }
    db::Database database;
    database.Params().push_back("path=" + dir);
    try {
        database.Open();
    } catch (const std::exception& e) {
        return {dir + ": " + e.what()};
    }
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

std::vector<std::string> CheckPath(const std::string& path, const std::string& kind, bool full) {
    std::vector<std::string> out;
    const fs::path ini = fs::path(path) / "norvane.ini";
    if (fs::is_regular_file(ini)) {
        const auto settings = SettingsStore::Open(ini.string());
        const std::string dataRoot = data::ToForwardSlashes(settings.DataRoot());
        std::string shared = dataRoot;
        while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
        std::vector<data::FolderProblem> sharedProblems;
        CheckDataFolder(out, shared, data::Place::Shared, full, &sharedProblems);
        bool compReadable = true;
        for (const auto& p : sharedProblems) compReadable = compReadable && data::TableKey(p.table) != "comp";
        if (compReadable && !sharedProblems.empty() && sharedProblems.front().table.empty()) compReadable = false;
        if (compReadable) {
            const auto codes = CompanyCodes(shared);
            if (codes.empty()) out.push_back(shared + ": comp.DB names no company");
            for (const auto& code : codes)
                CheckDataFolder(out, data::CompanyDirectory(dataRoot, code), data::Place::Company, full);
        }
        for (auto& line : CheckLanguages(settings.LanguageDir())) out.push_back(std::move(line));
        return out;
    }
    if (kind == "languages") return CheckLanguages(path);
    if (kind == "shared") {
        CheckDataFolder(out, path, data::Place::Shared, full);
        return out;
    }
    if (kind != "company") throw std::invalid_argument("unknown folder kind \"" + kind + "\"");
    CheckDataFolder(out, path, data::Place::Company, full);
    return out;
}

}  // namespace norvane::admin

namespace norvane::admin {

namespace {

bool OnServer(const std::string& dir) { return dir.rfind("postgresql://", 0) == 0 || dir.rfind("postgres://", 0) == 0; }

std::string FileSystemLine(const std::string& dir) {
    if (OnServer(dir)) return dir + ": on the database server";
    if (!fs::is_directory(dir)) return dir + ": folder missing";
    const db::FileSystemKind kind = db::FileSystemOf(dir);
    if (!kind.network) return dir + ": file system " + kind.name;
    return dir + ": file system " + kind.name +
           ", a network file system: its companies are only read here (no change is saved); "
           "put them on the database server with norvane-admin copy";
}

}  // namespace

std::vector<std::string> DescribeCheckedPlaces(const std::string& path) {
    std::vector<std::string> out;
    const fs::path ini = fs::path(path) / "norvane.ini";
    std::error_code ec;
    if (!fs::is_regular_file(ini, ec)) {
        out.push_back(FileSystemLine(path));
        return out;
    }
    std::string read = "settings read: " + ini.string();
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
