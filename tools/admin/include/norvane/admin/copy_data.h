#pragma once
// Moving a company's data between two places: SQLite folders and schemas of a
// PostgreSQL server ("postgresql://user@host/dbname/data"), either way.
#include <stdexcept>
#include <string>
#include <vector>

namespace norvane::admin {

struct CopiedTable {
    std::string location;  // where it was written
    std::string table;
    int rows = 0;
};

// Copies every table of a data location (definition, indexes and rows) and
// the company's own files (its logo) to another. A shared location copies the
// companies its comp table names too (FROM + code to TO + code), as DataRoot
// followed by the company code designates them. Each location is copied in
// one transaction from one read snapshot of the source, every table's row
// count checked on both sides, and all of them are committed together at the
// end: a copy that stops leaves every location as it was (should a commit
// itself fail, the error names the places copied and those left). Before anything is written, a destination table that
// already holds rows stops the copy (CopyError), unless `replace` empties the destination's tables first (in the same
// transaction). Locations the destination lacks are created.
std::vector<CopiedTable> CopyData(const std::string& from, const std::string& to, bool replace = false);

// The same for one place only (not the companies a shared place names); its
// own files too when `files` is set.
std::vector<CopiedTable> CopyPlace(const std::string& from, const std::string& to, bool replace, bool files);

class CopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace norvane::admin
