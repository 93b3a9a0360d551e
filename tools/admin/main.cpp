// norvane-admin: the administration tool of an installation.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "norvane/admin/copy_data.h"
#include "norvane/admin/csv_io.h"
#include "norvane/admin/demo.h"
#include "norvane/admin/installation_check.h"
#include "norvane/admin/language_tables.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/rtl/settings.h"

using namespace norvane;

namespace {

constexpr const char* kUsage =
    "usage: norvane-admin <command> ...\n"
    "  create <data-root> <company-code>   make the shared folder <data-root> and the company\n"
    "                                      folder <data-root><company-code> with empty tables\n"
    "  demo [--replace] [--data-root <uri>] <folder>\n"
    "                                      build a demo installation in a new folder; an earlier\n"
    "                                      demo there is kept, or made anew with --replace; with\n"
    "                                      --data-root the data goes to a PostgreSQL database\n"
    "                                      (postgresql://user@host/dbname) and the folder's\n"
    "                                      settings point there\n"
    "  languages <folder> [<source>]       load the language tables into <folder>\n"
    "                                      (from <source>, default the project's resources/languages)\n"
    "  check <folder> [company|shared|languages]\n"
    "                                      report missing tables and fields; an installation\n"
    "                                      folder (with norvane.ini) is checked as a whole\n"
    "  import <folder> <table> <file.csv>  add the rows of a CSV file to a table\n"
    "  export <folder> <table> <file.csv>  write a table as CSV\n"
    "  copy <from> <to>                    copy every table of a data root (and of the companies\n"
    "                                      its comp table names) to another, one transaction per\n"
    "                                      table, row counts checked\n"
    "A folder may also be a PostgreSQL schema: postgresql://user@host:port/dbname/schema\n"
    "(the password comes from libpq's password file or environment, never the command line).\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::string ResourceDir() {
    if (const char* env = std::getenv("NORVANE_RESOURCES"); env && *env) return env;
    return NORVANE_RESOURCE_DIR;
}

int Create(const std::vector<std::string>& a) {
    if (a.size() != 2) return Usage();
    const std::string root = data::ToForwardSlashes(a[0]);
    std::string shared = root;
    while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
    auto made = data::CreateTables(shared, data::Place::Shared, true);
    const std::string company = data::CompanyDirectory(root, a[1]);
    auto madeCompany = data::CreateTables(company, data::Place::Company, true);
    std::printf("%s: %zu tables created\n%s: %zu tables created\n", shared.c_str(), made.size(), company.c_str(),
                madeCompany.size());
    return 0;
}

int Demo(std::vector<std::string> a) {
    admin::DemoOptions o;
    while (!a.empty() && (a[0] == "--replace" || a[0] == "--data-root")) {
        if (a[0] == "--replace") {
            o.replace = true;
            a.erase(a.begin());
            continue;
        }
        if (a.size() < 2) return Usage();
        o.dataRoot = a[1];
        a.erase(a.begin(), a.begin() + 2);
    }
    if (a.size() != 1) return Usage();
    o.directory = a[0];
    o.programDir = RunningProgramDir();
    o.resourceDir = ResourceDir();
    try {
        auto s = admin::BuildDemo(o);
        std::printf("Demo installation in %s: %d clients, %d transactions, %d history rows, %d language tables.\n",
                    a[0].c_str(), s.clients, s.transactions, s.historyRows, s.languageTables);
    } catch (const admin::DemoExists& e) {
        std::printf("%s; kept as it is (demo --replace makes it anew).\n", e.what());
    }
    std::printf("Settings: %s/norvane.ini (export NORVANE_SETTINGS to use it)\n", a[0].c_str());
    return 0;
}

int Languages(const std::vector<std::string>& a) {
    if (a.empty() || a.size() > 2) return Usage();
    const std::string source = a.size() == 2 ? a[1] : ResourceDir() + "/languages";
    auto names = admin::LoadLanguageFolder(source, a[0]);
    for (const auto& n : names) std::printf("%s/%s loaded\n", a[0].c_str(), n.c_str());
    return 0;
}

int Check(const std::vector<std::string>& a) {
    if (a.empty() || a.size() > 2) return Usage();
    auto problems = admin::CheckPath(a[0], a.size() == 2 ? a[1] : "company");
    for (const auto& p : problems) std::printf("%s\n", p.c_str());
    if (problems.empty()) {
        std::printf("%s: no problem found\n", a[0].c_str());
        return 0;
    }
    std::printf("%zu problem(s) found\n", problems.size());
    return 1;
}

int Import(const std::vector<std::string>& a) {
    if (a.size() != 3) return Usage();
    int n = admin::ImportTable(a[0], a[1], a[2]);
    std::printf("%s: %d rows imported into %s\n", a[2].c_str(), n, a[1].c_str());
    return 0;
}

int Export(const std::vector<std::string>& a) {
    if (a.size() != 3) return Usage();
    int n = admin::ExportTable(a[0], a[1], a[2]);
    std::printf("%s: %d rows of %s written\n", a[2].c_str(), n, a[1].c_str());
    return 0;
}

int Copy(const std::vector<std::string>& a) {
    if (a.size() != 2) return Usage();
    const auto copied = admin::CopyData(a[0], a[1]);
    std::string last;
    int total = 0;
    for (const auto& t : copied) {
        if (t.location != last) std::printf("%s:\n", t.location.c_str());
        last = t.location;
        std::printf("  %s: %d rows\n", t.table.c_str(), t.rows);
        total += t.rows;
    }
    std::printf("%zu tables, %d rows copied from %s to %s\n", copied.size(), total, a[0].c_str(), a[1].c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "create") return Create(args);
        if (command == "demo") return Demo(args);
        if (command == "languages") return Languages(args);
        if (command == "check") return Check(args);
        if (command == "import") return Import(args);
        if (command == "export") return Export(args);
        if (command == "copy") return Copy(args);
        if (command == "help" || command == "--help" || command == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    } catch (const admin::ImportError& e) {
        std::fprintf(stderr, "norvane-admin %s: %s; nothing was imported\n", command.c_str(), e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvane-admin %s: %s\n", command.c_str(), e.what());
        return 1;
    }
    return Usage();
}
