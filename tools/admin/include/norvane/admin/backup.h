#pragma once
// Backups of a company: a consistent copy taken while others keep working,
// and putting one back while nobody has the company open.
#include <cstdint>
#include <string>

namespace norvane::admin {

// Writes the data of `dataFolder` to `file`, a new file (an existing plain
// file is replaced; a database, device, FIFO or symbolic link is refused).
// Returns the size of the copy in bytes.
std::uintmax_t BackupCompany(const std::string& dataFolder, const std::string& file);

struct RestoreResult {
    std::string keptAs;  // where the data replaced was saved (empty: there was none)
};

// Puts the backup `file` back as the data of `dataFolder`. Refused while any
// program has the company open. The data it replaces is first saved beside it
// as norvane-before-restore-<date>-<time>.db.
RestoreResult RestoreCompany(const std::string& file, const std::string& dataFolder);

}  // namespace norvane::admin
