#pragma once
// A company keeps a few files with its data: the logo pointer arecfrmI.dat and
// the picture it names. In a folder they lie beside the data file; a company
// on a database server keeps them in a table of its schema, so that every
// workstation finds them wherever it runs. Names are plain file names (no
// folder), matched without regard to case when the exact name is missing.
#include <optional>
#include <string>
#include <vector>

#include "norvane/db/api.h"

namespace norvane::db {

// The bytes of the named file, or nothing when the company has none of that
// name. Throws EDBEngineError when the location cannot be read, the name is
// no plain file name, or (in a folder) the name is not a regular file.
NORVANE_DB_API std::optional<std::string> ReadCompanyFile(const std::string& location, const std::string& name);

// Writes (or replaces) the named file as one step: a reader sees the old
// bytes or the new ones.
NORVANE_DB_API void WriteCompanyFile(const std::string& location, const std::string& name, const std::string& bytes);

// The company's files, sorted; in a folder, every regular file but the data
// file, its log, its lock file and the copies a restore keeps.
NORVANE_DB_API std::vector<std::string> CompanyFileNames(const std::string& location);

// The largest file kept with a company.
inline constexpr std::size_t kMostCompanyFileBytes = 64u << 20;

}  // namespace norvane::db
