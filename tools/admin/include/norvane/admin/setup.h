#pragma once
// A new, empty installation for an office: the settings file, the shared data
// folder with its first company, that company's empty tables with a control
// record and statement layouts, and the language tables, from the installed
// files.
#include <string>

namespace norvane::admin {

struct SetupOptions {
    std::string directory;    // created when missing; must hold nothing yet
    std::string resourceDir;  // the shared files' folder (its languages/)
    std::string companyCode = "1";
    std::string companyName;  // empty: "Company <code>"
    // Another settings file to write the same values into (for instance the
    // machine's /etc/norvane/norvane.ini); its other lines are kept.
    std::string settingsFile;
};

struct SetupSummary {
    std::string settingsFile;   // <directory>/norvane.ini
    std::string dataRoot;       // <directory>/data/
    std::string companyFolder;  // <directory>/data/<code>
    int languageTables = 0;
};

// Throws std::invalid_argument for a bad company code or name, and
// std::runtime_error (or the engine's error) naming what failed; refuses a
// folder that already holds anything.
SetupSummary SetUpInstallation(const SetupOptions& options);

}  // namespace norvane::admin
