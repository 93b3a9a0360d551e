#pragma once
// A whole demo installation in one folder: the settings file, the shared data,
// one company "1" with clients, a year of transactions, statement layouts and a
// logo, and the language tables. Built from a fixed seed, so two builds are
// identical; its "today" for aging is 2026-11-30.
#include <stdexcept>
#include <string>

namespace norvane::admin {

struct DemoOptions {
    std::string directory;    // created when missing; must hold nothing yet
    std::string programDir;   // where the programs and help pages are; empty: not written, the installed one
    std::string resourceDir;  // the shared files' folder (its languages/)
    unsigned seed = 20261130;
    int clients = 300;
    // A folder that already holds a demo installation is kept as it is unless
    // this is set; then its data, languages and settings file are made anew.
    bool replace = false;
    // A database of a PostgreSQL server ("postgresql://user@host/norvane")
    // that keeps the data instead of the folder: the shared tables in schema
    // "data", the company in "data1", the language tables in "languages".
    // The folder keeps the settings (pointing there) and the logo. Schemas
    // that already hold data are refused.
    std::string dataRoot;
};

// The location of a schema of a server database given by its URI.
std::string ServerSchemaLocation(const std::string& databaseUri, const std::string& schema);

struct DemoSummary {
    int clients = 0;
    int transactions = 0;
    int historyRows = 0;
    int languageTables = 0;
};

// The folder already holds a demo installation and `replace` was not asked for.
class DemoExists : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws std::runtime_error (or the engine's error) naming what failed; refuses
// a folder that holds files of anything but an earlier demo.
DemoSummary BuildDemo(const DemoOptions& options);

// Whether `directory` holds a demo installation made by BuildDemo.
bool IsDemoInstallation(const std::string& directory);

// Demo's reference date: statements aged on it look right.
inline constexpr int kDemoYear = 2026, kDemoMonth = 11, kDemoDay = 30;

// Writes the demo company's logo, a PNG of 128 x 128 pixels at 128 dots per inch.
void WriteDemoLogo(const std::string& path);
// The same picture as PNG bytes.
std::string DemoLogoBytes();

}  // namespace norvane::admin
