#pragma once
// Copies of a company's data file, taken and put back safely while other
// programs may have the company open.
#include <string>

#include "norvane/db/api.h"

namespace norvane::db {

// Writes the data of `directory` to `file` (a new file, or one to replace) as
// it stood at one moment, while other programs go on reading and writing.
// The copy is a single self-contained file: what is still in the write-ahead
// log is in it. Throws EDBEngineError naming the problem.
NORVANE_DB_API void BackupDataDirectory(const std::string& directory, const std::string& file);

// Whether `file` is a whole company data file: an SQLite database that passes
// the integrity check and holds the engine's catalogue. Empty when it is,
// else what is wrong.
NORVANE_DB_API std::string DataFileProblem(const std::string& file);

// Puts the copy `file` back as the data of `directory` (an existing folder). Refused (kTableBusy) while any program has
// the company open: the company is held exclusively for the whole restore, so nobody opens it half restored. When
// `keepCurrentAs` is given, the data being replaced is first written there.
NORVANE_DB_API void RestoreDataDirectory(const std::string& file, const std::string& directory,
                                         const std::string& keepCurrentAs = {});

}  // namespace norvane::db
