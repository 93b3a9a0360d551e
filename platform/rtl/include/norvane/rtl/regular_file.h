#pragma once
// Files that people name (a settings file, a table to import, a run log) are
// opened only when they are regular files. Opening a FIFO for reading waits
// for a writer that may never come, and a device (/dev/zero, a tape) either
// never ends or does something when opened; neither is ever what was meant.
#include <cstdint>
#include <string>

#include "norvane/rtl/api.h"

namespace norvane {

// A regular file opened for reading, or why it was not. The kind is checked
// before the open, so nothing blocks on a FIFO or touches a device, and again
// on the opened descriptor, so a file swapped in between is caught too.
// Symbolic links are followed: a link to a regular file is one.
class NORVANE_RTL_API RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // When not ok: what is wrong with the path, as the end of a sentence that
    // begins with it ("does not exist", "is a FIFO, not a file", "cannot be
    // read (Permission denied)").
    const std::string& problem() const { return problem_; }
    // Whether the path names nothing at all (a caller may then create it).
    bool missing() const { return missing_; }

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    // Hands the descriptor over; the caller closes it.
    int release();

    // The file from where the descriptor stands, up to its end or `atMost`
    // bytes; false (with problem() set) when a read fails.
    bool ReadAll(std::string& out, std::uint64_t atMost = UINT64_MAX);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool missing_ = false;
    std::string problem_;
};

}  // namespace norvane
