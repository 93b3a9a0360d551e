#include "lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "norvane/db/errors.h"

namespace norvane::db {

namespace {
// Each table owns a 2^32-byte region: byte 0 is the table, byte 1 + rowid a record.
std::int64_t TableOffset(std::int64_t tableId) { return tableId << 32; }
std::int64_t RecordOffset(std::int64_t tableId, std::int64_t rowid) {
    return TableOffset(tableId) + 1 + (rowid % 0xFFFFFFFELL);
}
}  // namespace

LockFile::~LockFile() { close(); }

void LockFile::open(const std::string& directory) {
    close();
    path_ = directory + "/norvane.lck";
    // Made by whoever opens the company first, it must serve every clerk of
    // the office: writable by the group as well, whatever the creator's umask.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        struct stat sb {};
        if (::fstat(fd_, &sb) == 0) ::fchmod(fd_, (sb.st_mode & 07777) | S_IRGRP | S_IWGRP);
        return;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) {
        return;
    }
    const int err = errno;
    // On read-only media nothing can be written, so nothing needs a lock.
    if (err == EROFS) return;
    problem_ = std::strerror(err);
    // Readers may still share the table with each other; records stay shut.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
}

void LockFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    problem_.clear();
}

void LockFile::refuseWithoutWriteAccess() const {
    if (problem_.empty()) return;
    // Going on without the lock would let two clerks change one record.
    ThrowEngineError(code::kAccessDenied, "Records cannot be locked: the lock file " + path_ +
                                              " cannot be opened for writing (" + problem_ +
                                              "). Let every user of the company write it (for instance chmod g+w " +
                                              "and the office's group), then try again.");
}

bool LockFile::set(short type, std::int64_t offset, bool wait) {
    if (type == F_WRLCK) refuseWithoutWriteAccess();
    if (fd_ < 0) return true;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    fl.l_pid = 0;
    int rc;
    do {
        rc = ::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool LockFile::lockTable(std::int64_t tableId, bool exclusive) {
    return set(exclusive ? F_WRLCK : F_RDLCK, TableOffset(tableId));
}

bool LockFile::tableHeldExclusively(std::int64_t tableId) {
    if (fd_ < 0) return false;
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(TableOffset(tableId));
    fl.l_len = 1;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

bool LockFile::lockRecord(std::int64_t tableId, std::int64_t rowid) {
    return set(F_WRLCK, RecordOffset(tableId, rowid));
}

void LockFile::unlockRecord(std::int64_t tableId, std::int64_t rowid) { set(F_UNLCK, RecordOffset(tableId, rowid)); }

}  // namespace norvane::db
