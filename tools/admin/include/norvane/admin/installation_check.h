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

}  // namespace norvane::admin
