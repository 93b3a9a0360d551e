#include "norvane/admin/setup.h"

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "demo_parts.h"
#include "demo_rows.h"
#include "norvane/admin/language_tables.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "norvane/rtl/settings.h"

namespace norvane::admin {
namespace fs = std::filesystem;

namespace {

// Company codes key comp.DB as whole numbers and name the company folder as
// written, so only the plain form of a positive number is taken: "01" would
// open a folder that no company row leads to.
void CheckCompanyCode(const std::string& code) {
    const bool digits = !code.empty() && code.size() <= 9 && code.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || code[0] == '0')
        throw std::invalid_argument("The company code must be a whole number from 1 to 999999999, not \"" + code +
                                    "\".");
}

void CheckCompanyName(const std::string& name) {
    if (name.size() > 60) throw std::invalid_argument("The company name holds at most 60 characters.");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) throw std::invalid_argument("The company name cannot hold control characters.");
}

void WriteCompany(const std::string& shared, const std::string& company, const std::string& code,
                  const std::string& name) {
    {
        RowWriter comp(shared, data::tbl::kComp);
        comp.Add({{"Comp_Code", std::stoi(code)}, {"Comp_Name", name}});
        comp.Commit();
    }
    {
        // The aging buckets every statement ends with; the office renames them
        // on its own screens later.
        RowWriter ctrl(company, data::tbl::kCtrl);
        ctrl.Add({{"Ctrl_record_no", 1},
                  {"Ctrl_periods", 12},
                  {"Ctrl_ar_period", 1},
                  {"Ctrl_ar_days1", 30},
                  {"Ctrl_ar_days2", 60},
                  {"Ctrl_ar_days3", 90},
                  {"Ctrl_ar_days4", 120},
                  {"Ctrl_ar_days5", 150},
                  {"Ctrl_ar_dname1", "0 - 30"},
                  {"Ctrl_ar_dname2", "31 - 60"},
                  {"Ctrl_ar_dname3", "61 - 90"},
                  {"Ctrl_ar_dname4", "91 - 120"},
                  {"Ctrl_ar_dname5", "121 +"},
                  {"Ctrl_ArCopies", 1}});
        ctrl.Commit();
    }
    {
        RowWriter iv(company, data::tbl::kIvctrl);
        iv.Add({{"Ivctrl_pl_name6", ""}});
        iv.Commit();
    }
    demo::WriteLayout(company, data::tbl::kArecfrm, data::tbl::kArecfrm1, data::tbl::kArecfrm2);
    demo::WriteLayout(company, data::tbl::kEarecfrm, data::tbl::kEarecfrm1, data::tbl::kEarecfrm2);
    db::Database db;
    db.Params().push_back("path=" + company);
    db.Open();
    db.ExecSQL(std::string("CREATE INDEX ") + data::kDateIndexName + " ON CAR (" + data::kDateIndexFields + ")");
    db.Close();
    // A new company has no logo yet: without its row the statements print
    // without one instead of failing on a missing logo file.
    for (const char* table : {data::tbl::kArecfrm, data::tbl::kEarecfrm}) {
        db::Table rows("layout");
        rows.SetDatabaseName(company);
        rows.SetTableName(table);
        rows.Open();
        while (rows.Locate({"Arecfrm_field"}, {db::Value("~")})) rows.Delete();
        rows.Close();
    }
}

void WriteSettings(const std::string& ini, const std::string& dataRoot, const std::string& languageDir) {
    const std::vector<std::pair<const char*, std::string>> values = {
        {setting::kDataRoot, dataRoot},
        {setting::kLanguageDir, languageDir},
        {setting::kDateFmt, "DD/MM/YYYY"},
        {setting::kCurrSmbl, "$"},
        {setting::kCurrAlign, "L"},
        {setting::kIntl, "N"},
        {setting::kStatementPrinter, ""},
        {"Email User", ""},
        {"Email Host", ""},
        {"Email Return", ""},
        {"Email Stmt Subject", "Statement of account / État de compte"},
        {"Email Stmt Message",
         "Please find your statement of account attached. / Veuillez trouver ci-joint votre état de compte."},
    };
    for (const auto& [name, value] : values) SettingsStore::Write(ini, kSettingsSection, name, value);
}

}  // namespace

SetupSummary SetUpInstallation(const SetupOptions& o) {
    CheckCompanyCode(o.companyCode);
    const std::string name = o.companyName.empty() ? "Company " + o.companyCode : o.companyName;
    CheckCompanyName(name);
    if (o.directory.empty()) throw std::invalid_argument("No installation folder was given.");
    const fs::path root = fs::absolute(o.directory).lexically_normal();
    std::error_code ec;
    if (fs::exists(root, ec) && (!fs::is_directory(root, ec) || !fs::is_empty(root, ec)))
        throw std::runtime_error(root.string() + " already holds files; choose a new or empty folder");
    const fs::path languageSource = fs::path(o.resourceDir) / "languages";
    if (!fs::is_directory(languageSource, ec))
        throw std::runtime_error("no language sources in " + languageSource.string());
    fs::create_directories(root);

    SetupSummary s;
    s.dataRoot = (root / "data").string() + "/";
    const std::string shared = (root / "data").string();
    s.companyFolder = data::CompanyDirectory(s.dataRoot, o.companyCode);
    const std::string languages = (root / "languages").string();
    data::CreateTables(shared, data::Place::Shared, true);
    data::CreateTables(s.companyFolder, data::Place::Company, true);
    WriteCompany(shared, s.companyFolder, o.companyCode, name);
    s.languageTables = static_cast<int>(LoadLanguageFolder(languageSource.string(), languages).size());

    // The settings file last: a folder with norvane.ini is a whole installation.
    s.settingsFile = (root / "norvane.ini").string();
    WriteSettings(s.settingsFile, s.dataRoot, languages);
    if (!o.settingsFile.empty()) WriteSettings(o.settingsFile, s.dataRoot, languages);
    return s;
}

}  // namespace norvane::admin
