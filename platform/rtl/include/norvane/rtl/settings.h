#pragma once
// The installation's settings store: an INI-style text file standing in for the
// machine-wide settings key of the suite. The format is described in
// platform/rtl/README.md. Modules only read it; the administration tool and the
// installer write it (SettingsStore::Write).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "norvane/rtl/api.h"

namespace norvane {

// Environment variable that names the settings file.
inline constexpr const char* kSettingsEnv = "NORVANE_SETTINGS";
// File used when the variable is unset or empty.
inline constexpr const char* kDefaultSettingsPath = "/etc/norvane/norvane.ini";
// The section every module reads.
inline constexpr const char* kSettingsSection = "Settings";

// Names of the installation settings and their defaults.
namespace setting {
inline constexpr const char* kDateFmt = "DateFmt";          // default "DD/MM/YYYY"
inline constexpr const char* kCurrSmbl = "CurrSmbl";        // default "$"
inline constexpr const char* kCurrAlign = "CurrAlign";      // default "L"
inline constexpr const char* kIntl = "Intl";                // default "N"
inline constexpr const char* kDataRoot = "DataRoot";        // default kDefaultDataRoot
inline constexpr const char* kProgramDir = "ProgramDir";    // default: the installed library folder (LibraryDir)
inline constexpr const char* kLanguageDir = "LanguageDir";  // default "../languages"
inline constexpr const char* kStatementPrinter = "StatementPrinter";
}  // namespace setting

// Shared data directory of this installation when nothing else names one. Company
// directories are this text followed directly by the company code.
inline constexpr const char* kDefaultDataRoot = "/var/lib/norvane/data";
inline constexpr const char* kDefaultLanguageDir = "../languages";

class NORVANE_RTL_API SettingsStore {
public:
    // $NORVANE_SETTINGS when set and not empty, else kDefaultSettingsPath.
    static std::string DefaultPath();

    // Reads the store at DefaultPath() / path. A missing file is created (with its
    // folders) holding an empty [Settings] section. Throws ESettingsError when the
    // file can neither be read nor created, and when the path names anything
    // but a regular file (a FIFO, a device, a folder), which is refused before it
    // is opened. Lines that are not valid INI are skipped, never fatal.
    static SettingsStore Open();
    static SettingsStore Open(const std::string& path);
    // An empty store (every read gives its default); for tests and tools.
    SettingsStore() = default;
    // Parses text in the store's format.
    static SettingsStore FromText(std::string_view text, std::string path = {});

    const std::string& path() const { return path_; }

    // The raw value, or empty when the value is absent. Section and value names
    // are matched without regard to case.
    std::optional<std::string> Value(std::string_view section, std::string_view name) const;

    // Reads of section "Settings" (or the one given); a missing value gives def.
    std::string ReadString(std::string_view name, std::string_view def,
                           std::string_view section = kSettingsSection) const;
    // A value that is not a whole number in range also gives def.
    int ReadInteger(std::string_view name, int def, std::string_view section = kSettingsSection) const;
    // "1", "y", "yes", "true", "on" are true; "0", "n", "no", "false", "off" false;
    // anything else gives def.
    bool ReadBool(std::string_view name, bool def, std::string_view section = kSettingsSection) const;

    // Installation folders, with their defaults applied.
    std::string DataRoot() const;
    std::string ProgramDir() const;
    std::string LanguageDir() const;

    // Writes one value into the file at path (creating it), keeping every other
    // line as it was. For installers and the administration tool only; throws
    // ESettingsError when the file cannot be written.
    static void Write(const std::string& path, std::string_view section, std::string_view name, std::string_view value);

private:
    struct NoCaseLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using Section = std::map<std::string, std::string, NoCaseLess>;
    std::map<std::string, Section, NoCaseLess> sections_;
    std::string path_;
};

// Folder of the running program (from /proc/self/exe), without a trailing "/".
NORVANE_RTL_API std::string RunningProgramDir();

}  // namespace norvane
