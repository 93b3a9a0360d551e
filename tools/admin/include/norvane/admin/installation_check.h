#pragma once
// Checks a whole installation (the folder holding norvane.ini) or one data folder.
#include <string>
#include <vector>

namespace norvane::admin {

// Language tables every installation carries.
const std::vector<std::string>& LanguageTableNames();

// One line per problem, each naming the folder, table and field at fault.
// `path` is an installation folder (with norvane.ini: its shared folder, every
// company of comp.DB and the language tables are checked) or a data folder,
// checked as `kind`: "company", "shared" or "languages".
std::vector<std::string> CheckPath(const std::string& path, const std::string& kind);

// What a check of `path` reads besides the tables: the settings file (of an
// installation folder; where it leads when it is a link), and the file
// system of each data folder, saying when one is a network file system whose
// companies are only read. One line each.
std::vector<std::string> DescribeCheckedPlaces(const std::string& path);

}  // namespace norvane::admin
