#pragma once
// Backups of a company: a consistent copy taken while others keep working,
// and putting one back while nobody has the company open.
#include <cstdint>
#include <string>

namespace norvane::admin {

// Writes the data of `dataFolder` to `file`, a new file (an existing plain
// file is replaced; a database, device, FIFO or symbolic link is refused),
// labelled with what it is (company, shared or languages, and its tables).
// A company on a database server is written the same way: its tables from one
// moment of the server, and its own files (the logo) kept in the file.
// Returns the size of the copy in bytes.
std::uintmax_t BackupCompany(const std::string& dataFolder, const std::string& file);

struct RestoreResult {
    std::string keptAs;  // where the data replaced was saved (empty: there was none)
};

// Puts the backup `file` back as the data of `dataFolder`. Refused while any
// program has the company open. The data it replaces is first saved beside it
// as norvane-before-restore-<date>-<time>.db. The folder becomes data of the
// kind `kind` names ("company", "shared", "languages"; empty: the kind it
// holds now, or a company): a backup of another kind, one lacking a table it
// had when it was taken or one that kind needs, or the folder's own data file
// is refused, naming why. Onto a company on a database server the backup's
// tables replace the company's in one transaction (refused while any program
// has the company open), and its kept files are put back.
RestoreResult RestoreCompany(const std::string& file, const std::string& dataFolder, const std::string& kind = {});

}  // namespace norvane::admin
