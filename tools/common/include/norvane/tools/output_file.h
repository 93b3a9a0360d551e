#pragma once
// Files the tools write for the user (documents, CSV exports, backups) are
// made beside their target under a name of their own and put in place only
// once complete. What is already at the target is replaced only when it is a
// plain file that holds no database: a device, a FIFO, a folder, a symbolic
// link, a company's data file or its lock file is never written over.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace norvane::tools {

// The target cannot take the output; the message names it and says why.
class OutputRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws OutputRefused when `target` exists and is not a regular file that
// may be replaced (see above), or when its folder does not exist.
void CheckOutputTarget(const std::filesystem::path& target);

// True when the file starts as an SQLite database or write-ahead log does, or
// is the log, index or journal beside such a database.
bool HoldsDatabase(const std::filesystem::path& file);

// True for the lock file ("norvane.lck") beside a company's data file.
bool IsCompanyLockFile(const std::filesystem::path& file);

// A new, empty file beside `target` whose name no other run is given (hidden,
// made exclusively), with the permissions a new file of the user gets. The
// target is checked when the output is put in place (check it before long
// work too). The
// output is written there (directly, or through a writer that puts its own
// work in place under this name) and then moved with PutInPlace.
class PendingOutput {
public:
    explicit PendingOutput(std::filesystem::path target);
    ~PendingOutput();  // removes the pending file unless it was put in place
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::filesystem::path& path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }
    // Checks the target again and renames the pending file onto it.
    void PutInPlace();
    // The same onto another target (when the name is known only at the end).
    void PutInPlace(const std::filesystem::path& target);

private:
    std::filesystem::path target_, temp_;
    bool done_ = false;
};

}  // namespace norvane::tools
