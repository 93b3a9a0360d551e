#include "norvane/host/company_list.h"

#include <filesystem>

#include "norvane/db/db.h"

namespace norvane::host {

std::vector<CompanyEntry> ListCompanies(const std::string& sharedDir) {
    std::vector<CompanyEntry> out;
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
    return out;
}

}  // namespace norvane::host
