#pragma once
// Locks that other processes see, held as open-file-description byte-range
// locks on a side file "norvane.lck" of the data directory. The kernel drops
// them when the holder closes the file or dies, so a crashed program never
// leaves a table or record locked. Each cursor has its own description, so two
// cursors of one process also exclude each other.
#include <cstdint>
#include <string>

#include "connection.h"

namespace norvane::db {

class LockFile final : public TableLocks {
public:
    LockFile() = default;
    ~LockFile() override;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens (creating the lock file, group-writable, inside an existing data
    // directory). On read-only media the company works without locks; a lock
    // file that cannot be opened for writing otherwise makes every record and
    // exclusive table lock fail with an engine error saying so (kAccessDenied),
    // while shared table locks still work for reading.
    void open(const std::string& directory);
    void close();
    bool usable() const { return fd_ >= 0; }

    // Table use: shared for ordinary cursors, exclusive for Exclusive ones.
    bool lockTable(std::int64_t tableId, bool exclusive) override;
    // Whether an exclusive holder exists now (probe without keeping a lock).
    bool tableHeldExclusively(std::int64_t tableId);
    bool lockRecord(std::int64_t tableId, std::int64_t rowid) override;
    void unlockRecord(std::int64_t tableId, std::int64_t rowid) override;

private:
    bool set(short type, std::int64_t offset, bool wait = false);
    void refuseWithoutWriteAccess() const;
    int fd_ = -1;
    std::string path_, problem_;  // problem_: why the file cannot be written
};

}  // namespace norvane::db
