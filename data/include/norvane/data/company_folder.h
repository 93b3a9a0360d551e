#pragma once
// Creating and checking the data folders of an installation against the table
// definitions: a company folder (DataRoot + CompanyCode), the shared data folder
// (DataRoot) and the language folder.
#include <string>
#include <vector>

#include "norvane/data/tables.h"

namespace norvane::data {

// Creates the data file of `directory` (and the directory itself when
// createDirectory is set) and every table of `place` that is not there yet.
// A table that exists is left as it is. Returns the names of the tables made.
std::vector<std::string> CreateTables(const std::string& directory, Place place, bool createDirectory);

struct FolderProblem {
    std::string table;    // as the modules name it, "cli.DB"
    std::string field;    // empty when the whole table is missing or unreadable
    std::string message;  // one line naming directory, table and field
};

// Checks every table of `place` in `directory`: missing tables, missing fields,
// fields of another type or a shorter size, a missing primary index. A folder
// that is missing or holds no readable data file gives one problem naming it.
std::vector<FolderProblem> CheckFolder(const std::string& directory, Place place);

}  // namespace norvane::data
