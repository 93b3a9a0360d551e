#include "norvane/admin/setup.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
#include "norvane/tools/output_file.h"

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

// One row in each table that a client must point into, so that the office's
// first client can be saved before anyone has maintained the reference tables.
std::vector<std::string> WriteFirstReferences(const std::string& shared, const std::string& company) {
    {
        RowWriter reps(company, data::tbl::kSlsm);
        reps.Add({{"Slsm_code", kHouseSalesRep}, {"Slsm_name", "Compte maison / House account"}});
        reps.Commit();
    }
    {
        RowWriter terms(shared, data::tbl::kArterms);
        terms.Add(
            {{"Arterms_code", kFirstTermsCode}, {"Arterms_desc", "Net 30 jours / Net 30 days"}, {"Arterms_days", 30}});
        terms.Commit();
    }
    return {std::string("sales representative ") + kHouseSalesRep + " \"Compte maison / House account\" (" +
                data::tbl::kSlsm + " of the company folder " + company + ")",
            "payment terms " + std::to_string(kFirstTermsCode) + " \"Net 30 jours / Net 30 days\", 30 days (" +
                data::tbl::kArterms + " of the shared folder " + shared + ")"};
}

// The installation's own values: its folders, then the office's defaults.
// With `keepExisting` a value the file already holds is left as it is (an
// existing machine settings file keeps its mail server, date format, ...);
// the folders always point at the new installation.
void WriteSettings(const std::string& ini, const std::string& dataRoot, const std::string& languageDir,
                   bool keepExisting) {
    const std::vector<std::pair<const char*, std::string>> defaults = {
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
    SettingsStore existing;
    std::error_code ec;
    if (keepExisting && fs::exists(ini, ec)) existing = SettingsStore::Open(ini);
    SettingsStore::Write(ini, kSettingsSection, setting::kDataRoot, dataRoot);
    SettingsStore::Write(ini, kSettingsSection, setting::kLanguageDir, languageDir);
    for (const auto& [name, value] : defaults)
        if (!existing.Value(kSettingsSection, name)) SettingsStore::Write(ini, kSettingsSection, name, value);
}

// The machine's settings file is written in place, value by value: anything
// but a plain text file there (a link that could lead anywhere, a FIFO that
// would hold setup forever, a device, a company's data file) is refused
// before anything is made.
void CheckSettingsTarget(const fs::path& file) {
    struct stat st {};
    const std::string name = "\"" + file.string() + "\"";
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw std::invalid_argument(name + " cannot be examined: " + std::strerror(errno) + ".");
    }
    if (S_ISLNK(st.st_mode))
        throw std::invalid_argument(name + " is a symbolic link; give the settings file itself. Nothing was made.");
    if (S_ISDIR(st.st_mode)) throw std::invalid_argument(name + " is a folder, not a settings file. Nothing was made.");
    if (!S_ISREG(st.st_mode))
        throw std::invalid_argument(name + " is a device or a pipe, not a settings file. Nothing was made.");
    if (tools::HoldsDatabase(file))
        throw std::invalid_argument(name + " holds a database, not settings. Nothing was made.");
}

gid_t GroupId(const std::string& name) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    const int err = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (err != 0 || !found)
        throw std::invalid_argument("There is no group \"" + name + "\" on this machine (make it with groupadd " +
                                    name + " and add the clerks to it with usermod -aG " + name + " USER).");
    return found->gr_gid;
}

void GiveToGroup(const fs::path& path, gid_t gid, mode_t mode) {
    if (::lchown(path.c_str(), static_cast<uid_t>(-1), gid) == 0 && ::chmod(path.c_str(), mode) == 0) return;
    const int err = errno;
    throw std::runtime_error("Cannot give " + path.string() + " to the office's group: " + std::strerror(err) +
                             (err == EPERM ? " (run setup as root, or as a member of the group)" : ""));
}

// The folder and everything in it to the group. Folders get the set-group-ID
// bit, so that what any clerk's program creates there later (the data file's
// log and index, the lock file, run logs, documents, a new company's folder)
// belongs to the group too, not to that clerk's own group.
void GiveTreeToGroup(const fs::path& top, gid_t gid, bool groupWrites) {
    const mode_t dirMode = groupWrites ? 02775 : 02755;
    const mode_t fileMode = groupWrites ? 0664 : 0644;
    GiveToGroup(top, gid, dirMode);
    for (const auto& e : fs::recursive_directory_iterator(top)) {
        if (e.is_symlink()) continue;
        GiveToGroup(e.path(), gid, e.is_directory() ? dirMode : fileMode);
    }
}

}  // namespace

SetupSummary SetUpInstallation(const SetupOptions& o) {
    CheckCompanyCode(o.companyCode);
    const std::string name = o.companyName.empty() ? "Company " + o.companyCode : o.companyName;
    CheckCompanyName(name);
    if (o.directory.empty()) throw std::invalid_argument("No installation folder was given.");
    const bool forGroup = !o.group.empty();
    const gid_t gid = forGroup ? GroupId(o.group) : 0;
    const fs::path root = fs::absolute(o.directory).lexically_normal();
    std::error_code ec;
    if (fs::exists(root, ec) && (!fs::is_directory(root, ec) || !fs::is_empty(root, ec)))
        throw std::runtime_error(root.string() + " already holds files; choose a new or empty folder");
    const fs::path ownSettings = root / "norvane.ini";
    fs::path machineSettings;
    if (!o.settingsFile.empty() && fs::absolute(o.settingsFile).lexically_normal() != ownSettings) {
        machineSettings = fs::absolute(o.settingsFile).lexically_normal();
        CheckSettingsTarget(machineSettings);
    }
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
    s.referenceRows = WriteFirstReferences(shared, s.companyFolder);
    s.languageTables = static_cast<int>(LoadLanguageFolder(languageSource.string(), languages).size());

    // The settings file last: a folder with norvane.ini is a whole installation.
    // With a machine settings file there is still one file: the
    // installation's norvane.ini leads to it, so that --installation, check
    // and the programs' default read the same values.
    if (machineSettings.empty()) {
        s.settingsFile = ownSettings.string();
        WriteSettings(s.settingsFile, s.dataRoot, languages, false);
    } else {
        s.settingsFile = machineSettings.string();
        WriteSettings(s.settingsFile, s.dataRoot, languages, true);
        fs::create_symlink(machineSettings, ownSettings);
    }
    s.installationSettings = ownSettings.string();
    if (forGroup) {
        // The clerks write the data; the settings and the language tables
        // stay as the administrator made them.
        GiveTreeToGroup(shared, gid, true);
        GiveTreeToGroup(languages, gid, false);
        GiveToGroup(root, gid, 02755);
        if (machineSettings.empty()) GiveToGroup(ownSettings, gid, 0644);
    }
    return s;
}

}  // namespace norvane::admin
