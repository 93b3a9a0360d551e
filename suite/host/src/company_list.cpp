#include "norvane/host/company_list.h"

#include <filesystem>

#if __has_include("norvane/db/db.h")
#include "norvane/db/db.h"
#define NORVANE_HOST_HAS_DB 1
#endif

namespace norvane::host {

std::vector<CompanyEntry> ListCompanies(const std::string& sharedDir) {
    std::vector<CompanyEntry> out;
#ifdef NORVANE_HOST_HAS_DB
    if (sharedDir.empty()) return out;
    try {
        // A folder, or a schema of a database server.
        if (!db::Database::IsDataDirectory(sharedDir)) return out;
        db::Table comp("CompanyList");
        comp.SetDatabaseName(sharedDir);
        comp.SetTableName("comp.DB");
        comp.ReadOnly = true;
        comp.Open();
        for (comp.First(); !comp.Eof(); comp.Next())
            out.push_back({comp.FieldByName("Comp_Code").AsString(), comp.FieldByName("Comp_Name").AsString()});
        comp.Close();
    } catch (const std::exception&) {
        out.clear();  // a company can still be typed in
    }
    db::Session::Default().DropTemporaryDatabases();
#else
    (void)sharedDir;
#endif
    return out;
}

}  // namespace norvane::host
