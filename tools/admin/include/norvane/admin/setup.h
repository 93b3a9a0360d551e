#pragma once
// A new, empty installation for an office: the settings file, the shared data
// folder with its first company, that company's empty tables with a control
// record and statement layouts, and the language tables, from the installed
// files.
#include <string>
#include <vector>

namespace norvane::admin {

struct SetupOptions {
    std::string directory;    // created when missing; must hold nothing yet
    std::string resourceDir;  // the shared files' folder (its languages/)
    std::string companyCode = "1";
    std::string companyName;  // empty: "Company <code>"
    // The machine's settings file (for instance /etc/norvane/norvane.ini):
    // the installation's values go there, every value it already holds but
    // the folders is kept, and <directory>/norvane.ini becomes a symbolic link
    // to it, so that there is one settings file. Refused unless it is a plain
    // text file or missing.
    std::string settingsFile;
    // The office's group (for instance "norvane"): when given, the data
    // folders become the group's, writable by it and set-group-ID, so that
    // every clerk of the group can work on every company.
    std::string group;
};

// The rows a new installation starts with, so that a first client can be
// saved: the house sales representative and the first payment terms.
inline constexpr const char* kHouseSalesRep = "HOUSE";
inline constexpr int kFirstTermsCode = 1;

struct SetupSummary {
    std::string settingsFile;          // the file written: <directory>/norvane.ini or the machine's
    std::string installationSettings;  // <directory>/norvane.ini (a link when they differ)
    std::string dataRoot;              // <directory>/data/
    std::string companyFolder;         // <directory>/data/<code>
    int languageTables = 0;
    std::vector<std::string> referenceRows;  // one line per row made, naming its table
};

// Throws std::invalid_argument for a bad company code or name, and
// std::runtime_error (or the engine's error) naming what failed; refuses a
// folder that already holds anything.
SetupSummary SetUpInstallation(const SetupOptions& options);

}  // namespace norvane::admin
