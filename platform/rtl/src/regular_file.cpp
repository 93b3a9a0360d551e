/*
 * Opens a path for reading only when it is a regular file, and otherwise keeps a phrase saying why
 * not, which callers append to the path in their message. The constructor checks the path, opens
 * it and checks again; ReadAll then reads through the descriptor, which the destructor closes
 * unless release() has handed it over.
 */
#include "norvane/rtl/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace norvane {

namespace {

std::string KindProblem(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is not a regular file";
}

std::string Unreadable(int err) { return std::string("cannot be read (") + std::strerror(err) + ")"; }

}  // namespace

RegularFile::RegularFile(const std::string& path) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        // Only ENOENT counts as missing; a denied folder, for instance, is reported as unreadable,
        // so a caller does not take it for a file to create.
        missing_ = errno == ENOENT;
        problem_ = missing_ ? "does not exist" : Unreadable(errno);
        return;
    }
    if (!S_ISREG(before.st_mode)) {
        problem_ = KindProblem(before.st_mode);
        return;
    }
    // Without blocking, in case the path became a FIFO since the look above.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        missing_ = errno == ENOENT;
        problem_ = missing_ ? "does not exist" : Unreadable(errno);
        return;
    }
    // Checked on the descriptor itself, since the path may name something else by now than it did
    // at the first stat.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        problem_ = KindProblem(opened.st_mode);
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait anyway; clear the flag for the
    // callers that hand the descriptor on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(opened.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The caller must close the descriptor; afterwards ReadAll returns false and the destructor closes
// nothing.
int RegularFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// Reads on from the descriptor's current position, so a second call after a full read succeeds
// with empty text. A longer file is cut at atMost and still returns true; after a read error, out
// keeps what had arrived.
bool RegularFile::ReadAll(std::string& out, std::uint64_t atMost) {
    out.clear();
    if (fd_ < 0) return false;
    out.reserve(static_cast<std::size_t>(std::min(size_, atMost)));
    char buf[65536];
    while (out.size() < atMost) {
        // With atMost 70000, the first read asks for 65536 bytes and, if that is filled, the next
        // for 4464.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, atMost - out.size()));
        const ssize_t got = ::read(fd_, buf, want);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            problem_ = Unreadable(errno);
            return false;
        }
        out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace norvane
