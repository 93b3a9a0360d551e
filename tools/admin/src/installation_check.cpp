#include "norvane/admin/installation_check.h"

#include <filesystem>
#include <stdexcept>

#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "norvane/rtl/settings.h"

namespace norvane::admin {
namespace fs = std::filesystem;

const std::vector<std::string>& LanguageTableNames() {
    static const std::vector<std::string> names = {"clmtEN", "clmtFR", "pickEN", "pickFR", "sttmEN", "sttmFR"};
    return names;
}

namespace {

void Append(std::vector<std::string>& out, const std::vector<data::FolderProblem>& problems) {
    for (const auto& p : problems) out.push_back(p.message);
}

std::vector<std::string> CheckLanguages(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::is_directory(dir) && !db::Database::IsDataDirectory(dir)) return {dir + ": folder missing"};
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

std::vector<std::string> CheckPath(const std::string& path, const std::string& kind) {
    std::vector<std::string> out;
    const fs::path ini = fs::path(path) / "norvane.ini";
    if (fs::is_regular_file(ini)) {
        const auto settings = SettingsStore::Open(ini.string());
        const std::string dataRoot = data::ToForwardSlashes(settings.DataRoot());
        std::string shared = dataRoot;
        while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
        auto sharedProblems = data::CheckFolder(shared, data::Place::Shared);
        Append(out, sharedProblems);
        bool compReadable = true;
        for (const auto& p : sharedProblems) compReadable = compReadable && data::TableKey(p.table) != "comp";
        if (compReadable && !sharedProblems.empty() && sharedProblems.front().table.empty()) compReadable = false;
        if (compReadable) {
            const auto codes = CompanyCodes(shared);
            if (codes.empty()) out.push_back(shared + ": comp.DB names no company");
            for (const auto& code : codes)
                Append(out, data::CheckFolder(data::CompanyDirectory(dataRoot, code), data::Place::Company));
        }
        for (auto& line : CheckLanguages(settings.LanguageDir())) out.push_back(std::move(line));
        return out;
    }
    if (kind == "languages") return CheckLanguages(path);
    if (kind == "shared") {
        Append(out, data::CheckFolder(path, data::Place::Shared));
        return out;
    }
    if (kind != "company") throw std::invalid_argument("unknown folder kind \"" + kind + "\"");
    Append(out, data::CheckFolder(path, data::Place::Company));
    return out;
}

}  // namespace norvane::admin
