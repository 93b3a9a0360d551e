#pragma once
// Language tables kept as reviewable text files (resources/languages/*.txt, the
// format is described in resources/languages/README.md) and loaded into the
// language folder's database, one table per file.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::admin {

struct LanguageRecord {
    std::string formName;
    std::string componentName;
    std::string caption;
    std::string hint;
    std::vector<std::string> lines;
    bool isMemo = false, isDBGrid = false, isRadioGroup = false, isCombobox = false, isCheckList = false;
    int sourceLine = 0;
};

// A file that breaks the format; the message names the file and the line.
class LanguageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<LanguageRecord> ParseLanguageFile(std::string_view text, const std::string& fileName);

// Replaces table `tableName` of the data directory `directory` (created when
// missing, with its folder) by the records.
void StoreLanguageTable(const std::string& directory, const std::string& tableName,
                        const std::vector<LanguageRecord>& records);

// Loads every "*.txt" file of `sourceDir` as the table named after the file.
// Every file is parsed before any table is written. Returns the table names.
std::vector<std::string> LoadLanguageFolder(const std::string& sourceDir, const std::string& directory);

}  // namespace norvane::admin
