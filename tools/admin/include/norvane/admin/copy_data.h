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

// Copies every table of a data location (definition, indexes and rows) to
// another. A shared location copies the companies its comp table names too
// (FROM + code to TO + code), as DataRoot followed by the company code
// designates them. Each table is copied in one transaction from one read
// snapshot of the source, and its row count checked on both sides. Before
// anything is written, a destination table that already holds rows stops the
// copy (CopyError). Locations the destination lacks are created.
std::vector<CopiedTable> CopyData(const std::string& from, const std::string& to);

class CopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace norvane::admin
