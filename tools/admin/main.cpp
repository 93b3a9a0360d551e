// norvane-admin: the administration tool of an installation.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "norvane/admin/backup.h"
#include "norvane/admin/copy_data.h"
#include "norvane/admin/csv_io.h"
#include "norvane/admin/csv_template.h"
#include "norvane/admin/demo.h"
#include "norvane/admin/installation_check.h"
#include "norvane/admin/language_tables.h"
#include "norvane/admin/paradox_import.h"
#include "norvane/admin/setup.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/company_files.h"
#include "norvane/db/session.h"
#include "norvane/rtl/file_sharing.h"
#include "norvane/rtl/install_layout.h"
#include "norvane/rtl/regular_file.h"
#include "norvane/rtl/settings.h"
#include "norvane/tools/output_file.h"

using namespace norvane;

namespace {

constexpr const char* kUsage =
    "usage: norvane-admin <command> ...\n"
    "  create <data-root> <company-code>   make the shared folder <data-root> and the company\n"
    "                                      folder <data-root><company-code> with empty tables\n"
    "  setup [--company CODE] [--name NAME] [--settings FILE] [--group GROUP] <folder>\n"
    "                                      make a new, empty installation in a new or empty folder:\n"
    "                                      settings, shared data, company CODE (default 1) and the\n"
    "                                      language tables; FILE (the machine's settings) takes the\n"
    "                                      settings and <folder>/norvane.ini leads to it; GROUP (the\n"
    "                                      office's clerks) may write the data folders\n"
    "  demo [--replace] [--data-root <uri>] <folder>\n"
    "                                      build a demo installation in a new folder; an earlier\n"
    "                                      demo there is kept, or made anew with --replace; with\n"
    "                                      --data-root the data goes to a PostgreSQL database\n"
    "                                      (postgresql://user@host/dbname) and the folder's\n"
    "                                      settings point there\n"
    "  languages <folder> [<source>]       load the language tables into <folder>\n"
    "                                      (from <source>, default the installed language sources)\n"
    "  check [--full] <folder> [company|shared|languages]\n"
    "                                      report missing tables and fields; an installation\n"
    "                                      folder (with norvane.ini) is checked as a whole;\n"
    "                                      --full reads every row and index of a data file\n"
    "  import <folder> <table> <file.csv>  add the rows of a CSV file to a table\n"
    "  export <folder> <table> <file.csv>  write a table as CSV\n"
    "  template <table> [<file.csv>]       write the header row of a table's CSV file and one\n"
    "                                      example row (to standard output without a file)\n"
    "  backup <folder> <file>              copy the data of <folder> to <file>, also while\n"
    "                                      others work (a new file; a database is never replaced)\n"
    "  restore <file> <folder> [company|shared|languages]\n"
    "                                      put the backup <file> back as the data of <folder>;\n"
    "                                      refused while the company is in use, and for a\n"
    "                                      backup of another kind or lacking a table\n"
    "  import-paradox [--replace] [--strict] [--dry-run] [--code-page N] <source> <target>\n"
    "                                      bring a company (or the shared or a language folder)\n"
    "                                      over from the old system's Paradox tables\n"
    "  copy [--replace] <from> <to>        copy every table of a data root (and of the companies\n"
    "                                      its comp table names) and their logo files to another,\n"
    "                                      all places or none, row counts checked; tables\n"
    "                                      holding rows are refused, or emptied with --replace\n"
    "  files <folder> list | put <name> <file> | get <name> <file>\n"
    "                                      the company's own files (its logo picture and\n"
    "                                      arecfrmI.dat, which names it): list them, put one\n"
    "                                      from <file>, or write one to <file>\n"
    "A folder may also be a PostgreSQL schema: postgresql://user@host:port/dbname/schema\n"
    "(the password comes from libpq's password file or environment, never the command line).\n";

// Said the same way in README.md.
constexpr const char* kSettingsOrder =
    "Each program reads one settings file: DIR/norvane.ini with --installation DIR, else the file\n"
    "$NORVANE_SETTINGS names, else /etc/norvane/norvane.ini. Edit that file for the date format,\n"
    "currency, printer and mail server.";

// A signal handler may portably do little more than store to an object of this type, so
// OnStopSignal sets the flag and nothing else. ImportParadoxCommand reads it through its stopAsked
// callback; the work is undone there, in ordinary code, not inside the handler.
volatile std::sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

// The first SIGINT or SIGTERM asks a long command to stop at the next record
// and undo what it began (a folder being built is removed); the handler then
// goes back to the default, so a second signal ends the program at once.
void CatchStopSignals() {
    // The braces zero the whole structure, so no field is left undefined when it is handed to the
    // system.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND puts the default action back once the handler has been entered, and does so for
    // each signal by itself: after one SIGINT a SIGTERM is still caught once. SA_RESTART lets the
    // kernel resume an interrupted read or write instead of failing it with EINTR, so a stop shows
    // up only where the flag is polled.
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// A location as the output may show it: never a password written in it.
std::string Shown(const std::string& location) { return db::ShownLocation(location); }

// Ends a command whose words do not fit. Status 2 means the command line was wrong, while 1 is
// kept for work that failed or a check that found problems. The help command prints the same text
// to standard output with status 0.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The installed language sources (share/norvane), or $NORVANE_RESOURCES.
std::string ResourceDir() {
    std::string dir = SharedFilesDir();
    // An empty answer becomes an exception here, so callers can join a subfolder to the result
    // without testing it. Demo and Setup call this before they build anything; main prints the
    // message and returns 1.
    if (dir.empty())
        throw std::runtime_error(
            "the installation's shared files (share/norvane/languages) are missing; "
            "reinstall the package or set NORVANE_RESOURCES");
    return dir;
}

// Makes the shared tables first and the company's second, and reports only when both calls have
// returned. An exception from either goes to main, so no success line appears for half of the
// work.
int Create(const std::vector<std::string>& a) {
    if (a.size() != 2) return Usage();
    const std::string root = data::ToForwardSlashes(a[0]);
    // Two forms of the same root are needed: CompanyDirectory gets it as typed, while the shared
    // folder is named without its closing slashes. With /srv/data/ and company 1 the shared tables
    // go to /srv/data. The size test keeps a root of just / from being trimmed to an empty name.
    std::string shared = root;
    while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
    auto made = data::CreateTables(shared, data::Place::Shared, true);
    const std::string company = data::CompanyDirectory(root, a[1]);
    auto madeCompany = data::CreateTables(company, data::Place::Company, true);
    std::printf("%s: %zu tables created\n%s: %zu tables created\n", Shown(shared).c_str(), made.size(),
                Shown(company).c_str(), madeCompany.size());
    return 0;
}

// Takes the words by value because it removes each option from the front as it reads it. Options
// must therefore stand before the folder: in "demo DIR --replace" the loop stops at DIR, two words
// remain, and the usage text is shown.
int Demo(std::vector<std::string> a) {
    admin::DemoOptions o;
    while (!a.empty() && (a[0] == "--replace" || a[0] == "--data-root")) {
        if (a[0] == "--replace") {
            o.replace = true;
            a.erase(a.begin());
            continue;
        }
        // Guards the read of a[1] and the erase of two words when --data-root is the last word.
        // With a value but no folder after it, the list ends up empty and the size test below the
        // loop refuses it.
        if (a.size() < 2) return Usage();
        o.dataRoot = a[1];
        a.erase(a.begin(), a.begin() + 2);
    }
    if (a.size() != 1) return Usage();
    o.directory = a[0];
    // The programs find their own folder from where they are installed, so the
    // settings file does not pin one.
    o.resourceDir = ResourceDir();
    // Finding an earlier demo is not a failure: the message is printed, the settings line still
    // follows and the status is 0, so a script can run the command twice. Other exceptions pass on
    // to main and give status 1.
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

// Accepts options and the folder in any order. A repeated option overwrites the earlier value, but
// a second plain word is refused, since only one folder can be set up.
int Setup(const std::vector<std::string>& a) {
    admin::SetupOptions o;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // An option in the last position has no value, so none of the four option branches takes
        // it. It then falls to the test for a leading "--" and shows the usage text, and is not
        // mistaken for the folder. When there is a value, ++i steps over it so that it is not read
        // again as a word of its own.
        const bool hasValue = i + 1 < a.size();
        if (a[i] == "--company" && hasValue)
            o.companyCode = a[++i];
        else if (a[i] == "--name" && hasValue)
            o.companyName = a[++i];
        else if (a[i] == "--settings" && hasValue)
            o.settingsFile = a[++i];
        else if (a[i] == "--group" && hasValue)
            o.group = a[++i];
        else if (a[i].rfind("--", 0) == 0 || !o.directory.empty())
            return Usage();
        else
            o.directory = a[i];
    }
    if (o.directory.empty()) return Usage();
    o.resourceDir = ResourceDir();
    admin::SetupSummary s;
    // A bad company code or name arrives as std::invalid_argument and is answered with 2, like any
    // other wrong command line. Left to main it would be caught as std::exception and return 1. A
    // std::runtime_error is not caught here and takes that path.
    try {
        s = admin::SetUpInstallation(o);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "norvane-admin setup: %s\n", e.what());
        return 2;
    }
    std::printf("New installation in %s: company %s in %s, %d language tables.\n", o.directory.c_str(),
                o.companyCode.c_str(), s.companyFolder.c_str(), s.languageTables);
    std::printf("For a first client it holds:\n");
    for (const auto& row : s.referenceRows) std::printf("  %s\n", row.c_str());
    std::printf("Change or add them on the reference tables screen of the host, or as CSV (norvane-admin template).\n");
    // The two paths are equal unless a machine's settings file was given with --settings. When
    // they differ, the one in the folder is only a link, and the message says so to keep a clerk
    // from looking for two files to edit.
    if (s.settingsFile == s.installationSettings)
        std::printf("Settings: %s\n", s.settingsFile.c_str());
    else
        std::printf("Settings: %s (the installation's %s leads to it: one file)\n", s.settingsFile.c_str(),
                    s.installationSettings.c_str());
    std::printf("%s\n", kSettingsOrder);
    if (!o.group.empty())
        std::printf("The group %s may write the data folders; add each clerk with usermod -aG %s USER.\n",
                    o.group.c_str(), o.group.c_str());
    std::printf("Open it with: norvane --installation %s\n", o.directory.c_str());
    return 0;
}

int Languages(const std::vector<std::string>& a) {
    if (a.empty() || a.size() > 2) return Usage();
    // ResourceDir is called only when no source is named, so loading from a folder of one's own
    // also works where the installed shared files are missing.
    const std::string source = a.size() == 2 ? a[1] : ResourceDir() + "/languages";
    auto names = admin::LoadLanguageFolder(source, a[0]);
    for (const auto& n : names) std::printf("%s: %s loaded\n", Shown(a[0]).c_str(), n.c_str());
    return 0;
}

// The status carries the result for scripts: 0 when no problem was found, 1 when at least one was,
// 2 for a wrong command line.
int Check(std::vector<std::string> a) {
    bool full = false;
    // The option may stand anywhere among the words. Only its first occurrence is removed; a
    // second one would be counted as a folder or kind.
    if (auto it = std::find(a.begin(), a.end(), "--full"); it != a.end()) {
        full = true;
        a.erase(it);
    }
    if (a.empty() || a.size() > 2) return Usage();
    // The whole check runs before the first line is printed, so an exception from it leaves
    // standard output empty. Without a second word the folder is checked as a company.
    auto problems = admin::CheckPath(a[0], a.size() == 2 ? a[1] : "company", full);
    // These lines are whole sentences that may have a server location inside them, so they go
    // through HideServerSecrets; Shown is for a text that is nothing but a location.
    for (const auto& line : admin::DescribeCheckedPlaces(a[0]))
        std::printf("%s\n", db::HideServerSecrets(line).c_str());
    for (const auto& p : problems) std::printf("%s\n", db::HideServerSecrets(p).c_str());
    if (problems.empty()) {
        std::printf("%s: no problem found\n", Shown(a[0]).c_str());
        return 0;
    }
    std::printf("%zu problem(s) found\n", problems.size());
    return 1;
}

// A refused file arrives as admin::ImportError, which main catches ahead of the general handler in
// order to add that nothing was imported.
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

int Template(const std::vector<std::string>& a) {
    if (a.empty() || a.size() > 2) return Usage();
    admin::CsvTemplate t;
    // An unknown table is a mistake in the command line, so std::invalid_argument gives status 2
    // here instead of the 1 that main would return.
    try {
        t = admin::MakeCsvTemplate(a[0]);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "norvane-admin template: %s\n", e.what());
        return 2;
    }
    const std::string folder = t.folder == "shared" ? "the shared data folder, e.g. /var/lib/norvane/data"
                                                    : "the company's folder, e.g. /var/lib/norvane/data/1";
    const std::string hint = "Fill it in (a row per line; an empty cell is an empty value), then load it into " +
                             folder + ":\n  norvane-admin import FOLDER " + data::TableKey(t.table) + " FILE.csv\n";
    // Without a file only the CSV text goes to standard output and the hint goes to standard
    // error, so redirecting the output gives a file that holds the CSV and nothing more.
    if (a.size() == 1) {
        std::fputs(t.text.c_str(), stdout);
        std::fputs(hint.c_str(), stderr);
        return 0;
    }
    // The target is checked before anything is written. The text then goes to the pending path,
    // and PutInPlace comes last, so a failed write throws before the file the user named is
    // touched.
    tools::CheckOutputTarget(a[1]);
    tools::PendingOutput pending(a[1]);
    {
        std::FILE* f = std::fopen(pending.path().c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write " + a[1]);
        // fwrite may only fill a buffer, so a full disk can show itself as late as fclose; both
        // results count. fclose stands first in the condition below so that the file is also
        // closed after a short write.
        const bool written = std::fwrite(t.text.data(), 1, t.text.size(), f) == t.text.size();
        if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + a[1] + " (disk full?)");
    }
    pending.PutInPlace();
    std::printf("%s: header and an example row of %s written\n%s", a[1].c_str(), t.table.c_str(), hint.c_str());
    return 0;
}

// Replacing takes the explicit --replace, which may stand anywhere among the words. The two places
// are then read in order, from and to.
int Copy(std::vector<std::string> a) {
    bool replace = false;
    if (auto it = std::find(a.begin(), a.end(), "--replace"); it != a.end()) {
        replace = true;
        a.erase(it);
    }
    if (a.size() != 2) return Usage();
    const auto copied = admin::CopyData(a[0], a[1], replace);
    std::string last;
    int total = 0;
    for (const auto& t : copied) {
        // Prints a heading when the location differs from that of the row before. Rows from data,
        // data and data/1 give two headings; this relies on the rows of one place standing
        // together in the result.
        if (t.location != last) std::printf("%s:\n", Shown(t.location).c_str());
        last = t.location;
        std::printf("  %s: %d rows\n", t.table.c_str(), t.rows);
        total += t.rows;
    }
    std::printf("%zu tables, %d rows copied from %s to %s\n", copied.size(), total, Shown(a[0]).c_str(),
                Shown(a[1]).c_str());
    return 0;
}

int Backup(const std::vector<std::string>& a) {
    if (a.size() != 2) return Usage();
    const auto size = admin::BackupCompany(a[0], a[1]);
    // The size is a std::uintmax_t, which is what %ju expects; another integer type here would
    // need another format.
    std::printf("%s: backup of %s written (%ju bytes)\n", Shown(a[1]).c_str(), Shown(a[0]).c_str(), size);
    return 0;
}

int Restore(const std::vector<std::string>& a) {
    if (a.size() != 2 && a.size() != 3) return Usage();
    // An empty kind tells RestoreCompany to work out for itself what the folder is to hold. An
    // unknown word makes it throw std::invalid_argument, which main reports with status 1.
    const auto r = admin::RestoreCompany(a[0], a[1], a.size() == 3 ? a[2] : "");
    // keptAs stays empty when nothing was set aside, as for a server or a folder that had no data
    // file yet.
    if (!r.keptAs.empty()) std::printf("The data it replaces is kept in %s\n", r.keptAs.c_str());
    std::printf("%s: restored from %s\n", Shown(a[1]).c_str(), Shown(a[0]).c_str());
    return 0;
}

// A company's own files (its logo and the pointer naming it): list them, put
// one from a file, or get one into a file.
int Files(const std::vector<std::string>& a) {
    // The references below are bound to the first two words, so both must exist. Each verb is then
    // tested together with its own word count, and a wrong count or unknown verb falls through to
    // the usage text at the end.
    if (a.size() < 2) return Usage();
    const std::string& location = a[0];
    const std::string& verb = a[1];
    if (verb == "list" && a.size() == 2) {
        const auto names = db::CompanyFileNames(location);
        for (const auto& name : names) {
            // The read can come back without content, for instance when the file has gone since
            // the names were listed; it is then shown with 0 bytes and the listing goes on.
            const auto bytes = db::ReadCompanyFile(location, name);
            std::printf("%s\t%zu bytes\n", name.c_str(), bytes ? bytes->size() : std::size_t{0});
        }
        std::printf("%zu file(s) in %s\n", names.size(), Shown(location).c_str());
        return 0;
    }
    if (verb == "put" && a.size() == 4) {
        // The whole source is read into memory before the company is written to, so an unreadable
        // file ends with status 1 and leaves the company's files as they were.
        RegularFile in(a[3]);
        std::string bytes;
        if (!in.ok() || !in.ReadAll(bytes, db::kMostCompanyFileBytes + 1)) {
            std::fprintf(stderr, "norvane-admin files: %s %s\n", a[3].c_str(), in.problem().c_str());
            return 1;
        }
        db::WriteCompanyFile(location, a[2], bytes);
        std::printf("%s: %s put (%zu bytes)\n", Shown(location).c_str(), a[2].c_str(), bytes.size());
        return 0;
    }
    if (verb == "get" && a.size() == 4) {
        const auto bytes = db::ReadCompanyFile(location, a[2]);
        // A missing file is reported before any output is prepared, so a mistyped name does not
        // leave an empty file at the target.
        if (!bytes) {
            std::fprintf(stderr, "norvane-admin files: %s has no file %s\n", Shown(location).c_str(), a[2].c_str());
            return 1;
        }
        tools::CheckOutputTarget(a[3]);
        tools::PendingOutput pending(a[3]);
        {
            std::ofstream out(pending.path(), std::ios::binary | std::ios::trunc);
            out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            // An ofstream does not throw by default, and its destructor would hide a failed flush.
            // Closing it explicitly first lets the test below see errors from the open, the write
            // and the close together.
            out.close();
            if (!out) throw std::runtime_error("cannot write " + a[3]);
        }
        pending.PutInPlace();
        std::printf("%s: %s of %s written (%zu bytes)\n", a[3].c_str(), a[2].c_str(), Shown(location).c_str(),
                    bytes->size());
        return 0;
    }
    return Usage();
}

// Takes its options anywhere among the words and gathers the rest, which must be source and
// target. It handles its exceptions itself, because a stop needs its own status and every failure
// must say that nothing was imported.
int ImportParadoxCommand(const std::vector<std::string>& a) {
    admin::ParadoxImportOptions o;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--replace")
            o.replace = true;
        else if (a[i] == "--strict")
            o.strict = true;
        else if (a[i] == "--dry-run")
            o.dryRun = true;
        else if (a[i] == "--code-page" && i + 1 < a.size()) {
            const std::string& v = a[++i];
            char* end = nullptr;
            // strtol stops at the first character that is no digit, so end must have reached the
            // end of the text: 850 passes, 850x does not. An empty value, 0 and negative numbers
            // are refused too, and a number too long for a long is clamped and so fails the upper
            // limit.
            long cp = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || cp <= 0 || cp > 65535) {
                std::fprintf(stderr, "norvane-admin import-paradox: --code-page wants a number such as 850\n");
                return 2;
            }
            o.codePage = static_cast<int>(cp);
        } else if (a[i].rfind("--", 0) == 0)
            return Usage();
        else
            rest.push_back(a[i]);
    }
    if (rest.size() != 2) return Usage();
    o.source = rest[0];
    o.target = rest[1];
    // Progress goes to standard error and the report to standard output, so the report can be
    // redirected while the progress stays on the screen.
    o.progress = [](const std::string& line) { std::fprintf(stderr, "%s\n", db::HideServerSecrets(line).c_str()); };
    // The handlers are set only for this command and only once its words are accepted; elsewhere
    // SIGINT and SIGTERM keep their default action. They must be in place before ImportParadox
    // starts, or an early signal would end the program with no chance to undo.
    CatchStopSignals();
    o.stopAsked = [] { return g_stop != 0; };
    // The stop is caught before std::exception so that it is not reported as an error. Its status
    // 130 is the shell's convention for an end by SIGINT, 128 plus 2, and is returned after
    // SIGTERM as well.
    try {
        auto report = admin::ImportParadox(o);
        std::fputs(db::HideServerSecrets(admin::FormatImportReport(report, o.dryRun)).c_str(), stdout);
    } catch (const admin::ParadoxImportStopped&) {
        std::fprintf(stderr, "norvane-admin import-paradox: stopped; nothing was imported\n");
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvane-admin import-paradox: %s; nothing was imported\n",
                     db::HideServerSecrets(e.what()).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Picks the command by its first word and turns exceptions into a message and a status. An unknown
// command matches nothing and reaches the usage text at the end.
int main(int argc, char** argv) {
    // Runs before any command so that it is in force for the first file or folder that one of them
    // makes.
    norvane::ShareNewFilesWithGroup();
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    // The range is valid only because argc is at least 2 here. With just a command it is empty,
    // and the command's own count test decides.
    const std::vector<std::string> args(argv + 2, argv + argc);
    // ImportError is caught ahead of std::exception because the first matching handler wins; the
    // other way round its added words would be lost. Both messages pass through HideServerSecrets,
    // since an engine error may quote a location with its password.
    try {
        if (command == "create") return Create(args);
        if (command == "setup") return Setup(args);
        if (command == "demo") return Demo(args);
        if (command == "languages") return Languages(args);
        if (command == "check") return Check(args);
        if (command == "import") return Import(args);
        if (command == "export") return Export(args);
        if (command == "template") return Template(args);
        if (command == "copy") return Copy(args);
        if (command == "backup") return Backup(args);
        if (command == "restore") return Restore(args);
        if (command == "import-paradox") return ImportParadoxCommand(args);
        if (command == "files") return Files(args);
        if (command == "help" || command == "--help" || command == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    } catch (const admin::ImportError& e) {
        std::fprintf(stderr, "norvane-admin %s: %s; nothing was imported\n", command.c_str(),
                     db::HideServerSecrets(e.what()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvane-admin %s: %s\n", command.c_str(), db::HideServerSecrets(e.what()).c_str());
        return 1;
    }
    return Usage();
}
