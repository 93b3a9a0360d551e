/*
 * Turns language text files into database tables, one table per file. A folder is read in name
 * order and each file is parsed into records, one per [FormName.ComponentName] block, before the
 * first table is stored. Parsing is strict: a malformed line throws an error that names the file
 * and the line. Storing replaces a table of the same name, then appends the records in one
 * transaction.
 */
#include "norvane/admin/language_tables.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "norvane/data/tables.h"
#include "norvane/db/db.h"

namespace norvane::admin {
namespace fs = std::filesystem;

namespace {

std::string Trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

constexpr int kCaptionChars = 255;

}  // namespace

std::vector<LanguageRecord> ParseLanguageFile(std::string_view text, const std::string& fileName) {
    // A UTF-8 byte order mark would otherwise stick to the first line and hide its leading [ or #.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<LanguageRecord> records;
    // Kept by number, so LineN keys may come in any order within a block.
    std::map<int, std::string> lines;  // of the current record
    std::set<std::pair<std::string, std::string>> seen;
    int lineNo = 0;
    auto fail = [&](const std::string& why) -> LanguageFileError {
        return LanguageFileError(fileName + ":" + std::to_string(lineNo) + ": " + why);
    };
    // Closes the block at records.back(): its lines must run from 0 without a gap. With Line0 and
    // Line2 the second turn has n = 2 and expect = 1, so Line1 is reported missing, at the line of
    // the block's header.
    auto finish = [&] {
        if (records.empty()) return;
        auto& r = records.back();
        int expect = 0;
        for (const auto& [n, t] : lines) {
            if (n != expect)
                throw LanguageFileError(fileName + ":" + std::to_string(r.sourceLine) + ": [" + r.formName + "." +
                                        r.componentName + "] has no Line" + std::to_string(expect));
            r.lines.push_back(t);
            ++expect;
        }
        lines.clear();
    };
    std::size_t start = 0;
    // The <= lets a text without a final newline, or an empty one, still go through the loop;
    // text.size() + 1 is the value that ends it.
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        std::string_view raw = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string trimmed = Trim(raw);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']') throw fail("a block header must end with ]");
            std::string name = trimmed.substr(1, trimmed.size() - 2);
            auto dot = name.find('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() ||
                name.find('.', dot + 1) != std::string::npos)
                throw fail("a block header is [FormName.ComponentName]");
            // Must run before the new record is pushed, because it works on records.back().
            finish();
            LanguageRecord r;
            r.formName = name.substr(0, dot);
            r.componentName = name.substr(dot + 1);
            r.sourceLine = lineNo;
            if (!seen.insert({r.formName, r.componentName}).second) throw fail("[" + name + "] appears twice");
            records.push_back(std::move(r));
            continue;
        }
        if (records.empty()) throw fail("a value before the first [FormName.ComponentName]");
        // The value is cut from the raw line, not the trimmed one, so spaces around a caption
        // survive: "Caption= Save " gives " Save ". A further = also stays in the value.
        auto eq = raw.find('=');
        if (eq == std::string_view::npos) throw fail("expected Key=value");
        std::string key = Trim(raw.substr(0, eq));
        std::string value(raw.substr(eq + 1));
        auto& r = records.back();
        if (key == "Caption" || key == "Hint") {
            // Counted in characters, not bytes, so accented letters do not use up the limit
            // faster.
            if (db::Utf8Length(value) > kCaptionChars)
                throw fail(key + " longer than " + std::to_string(kCaptionChars) + " characters");
            (key == "Caption" ? r.caption : r.hint) = value;
        } else if (key == "Flags") {
            // One flag per line; several Flags lines in a block add up.
            std::string flag = Trim(value);
            if (flag == "Memo")
                r.isMemo = true;
            else if (flag == "DBGrid")
                r.isDBGrid = true;
            else if (flag == "RadioGroup")
                r.isRadioGroup = true;
            else if (flag == "Combobox")
                r.isCombobox = true;
            else if (flag == "CheckList")
                r.isCheckList = true;
            else
                throw fail("unknown flag \"" + flag + "\"");
        } else if (key.rfind("Line", 0) == 0 && key.size() > 4 &&
                   std::all_of(key.begin() + 4, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int n = std::stoi(key.substr(4));
            // Compared as numbers: Line1 and Line01 are the same line and the second is refused.
            if (!lines.emplace(n, value).second) throw fail(key + " appears twice");
        } else {
            throw fail("unknown key \"" + key + "\"");
        }
    }
    // The last block has no header after it to close it.
    finish();
    return records;
}

void StoreLanguageTable(const std::string& directory, const std::string& tableName,
                        const std::vector<LanguageRecord>& records) {
    if (!db::Database::IsDataDirectory(directory)) db::Database::CreateDataDirectory(directory, true);
    db::Database database;
    database.Params().push_back("path=" + directory);
    database.Open();
    // The table is made anew, so rows of an earlier load do not mix with these.
    if (database.TableExists(tableName)) database.DeleteTable(tableName);
    database.CreateTable(data::LanguageTableDef(tableName));
    database.Close();

    db::Table t("language");
    t.SetDatabaseName(directory);
    t.SetTableName(tableName);
    t.Open();
    // The transaction belongs to the database the table itself has open; the one used above is
    // already closed.
    db::Database& target = *t.database();
    target.StartTransaction();
    try {
        for (const auto& r : records) {
            t.Append();
            t.FieldByName("FormName").SetAsString(r.formName);
            t.FieldByName("ComponentName").SetAsString(r.componentName);
            t.FieldByName("Caption").SetAsString(r.caption);
            t.FieldByName("Hint").SetAsString(r.hint);
            std::string joined;
            // Lines are joined with newlines between them and none at the end: "a" and "b" become
            // "a\nb".
            for (std::size_t k = 0; k < r.lines.size(); ++k) joined += (k ? "\n" : "") + r.lines[k];
            t.FieldByName("Lines").SetAsString(joined);
            t.FieldByName("IsMemo").SetAsBoolean(r.isMemo);
            t.FieldByName("IsDBGrid").SetAsBoolean(r.isDBGrid);
            t.FieldByName("IsRadioGroup").SetAsBoolean(r.isRadioGroup);
            t.FieldByName("IsCombobox").SetAsBoolean(r.isCombobox);
            t.FieldByName("IsCheckList").SetAsBoolean(r.isCheckList);
            t.Post();
        }
        target.Commit();
    } catch (...) {
        // A record still being appended is cancelled before the rollback.
        if (t.State() != db::DataSetState::Browse && t.Active()) t.Cancel();
        if (target.InTransaction()) target.Rollback();
        throw;
    }
    t.Close();
}

std::vector<std::string> LoadLanguageFolder(const std::string& sourceDir, const std::string& directory) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(sourceDir))
        if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
    // The order of a directory iterator is unspecified; sorting makes the load and the returned
    // names repeatable.
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, std::vector<LanguageRecord>>> tables;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        if (!in && !in.eof()) throw LanguageFileError(f.string() + ": cannot be read");
        // The table takes the file name without its extension: german.txt fills german. Parsing
        // all files first means a bad one stops the load before a table is replaced.
        tables.emplace_back(f.stem().string(), ParseLanguageFile(ss.str(), f.string()));
    }
    if (tables.empty()) throw LanguageFileError(sourceDir + ": no language files (*.txt)");
    std::vector<std::string> names;
    for (const auto& [name, records] : tables) {
        StoreLanguageTable(directory, name, records);
        names.push_back(name);
    }
    return names;
}

}  // namespace norvane::admin
