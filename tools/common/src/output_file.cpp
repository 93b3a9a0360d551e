/*
 * Decides whether a path may receive output and carries a finished file from a temporary name onto
 * that path. A PendingOutput creates its temporary in the target's own folder, so the usual
 * closing rename stays within one directory. PutInPlace runs CheckOutputTarget right before that
 * rename, because the target may have changed while the output was being written. Until the rename
 * succeeds the destructor removes the temporary, so a failed run leaves the target as it was.
 */
#include "norvane/tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace norvane::tools {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened or holds fewer than 16 bytes counts as no database.
bool StartsWithDatabaseHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[16] = {};
    if (!in.read(head, sizeof head)) return false;
    // The text has 15 characters; the 16th byte compared is its terminating zero, which the header
    // holds too.
    if (std::memcmp(head, "SQLite format 3", 16) == 0) return true;
    // Write-ahead log: 0x377f0682 or 0x377f0683, big-endian.
    const auto* b = reinterpret_cast<const unsigned char*>(head);
    return b[0] == 0x37 && b[1] == 0x7f && b[2] == 0x06 && (b[3] == 0x82 || b[3] == 0x83);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

[[noreturn]] void PutInPlaceError(const fs::path& from, const fs::path& to, int err) {
    throw OutputRefused("Cannot put " + Quoted(to) + " in place (from " + Quoted(from) + "): " + std::strerror(err) +
                        ".");
}

}  // namespace

// A companion file counts only while its base still starts as a database: "x.db-wal" leads to
// "x.db", but a lone "notes-journal" is not refused for its name.
bool HoldsDatabase(const fs::path& file) {
    if (StartsWithDatabaseHeader(file)) return true;
    const std::string name = file.string();
    for (const char* tail : {"-wal", "-shm", "-journal"}) {
        if (!EndsWith(name, tail)) continue;
        fs::path base = name.substr(0, name.size() - std::strlen(tail));
        std::error_code ec;
        // The type is tested before the base is opened, since opening a FIFO for reading would
        // block.
        if (fs::is_regular_file(base, ec) && StartsWithDatabaseHeader(base)) return true;
    }
    return false;
}

bool IsCompanyLockFile(const fs::path& file) {
    std::string name = file.filename().string();
    // Case is folded for the lock file's name, so "NORVANE.LCK" matches as well; the data file
    // beside it is looked up exactly as spelled.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "norvane.lck") return false;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code ec;
    return fs::exists(folder / "norvane.db", ec);
}

void CheckOutputTarget(const fs::path& target) {
    // Replaced, the file would no longer be the one other clerks hold their
    // locks on: two of them could then change the same record.
    if (IsCompanyLockFile(target))
        throw OutputRefused(Quoted(target) +
                            " is the company's lock file; it is never written over. Nothing was written.");
    struct stat sb {};
    // lstat looks at a link itself, where stat would report the file behind it. ENOENT means a new
    // file, for which only the folder must exist.
    if (::lstat(target.c_str(), &sb) != 0) {
        if (errno != ENOENT) throw OutputRefused(Quoted(target) + " cannot be examined: " + std::strerror(errno) + ".");
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) throw OutputRefused("The folder of " + Quoted(target) + " does not exist.");
        return;
    }
    if (S_ISLNK(sb.st_mode))
        throw OutputRefused(Quoted(target) +
                            " is a symbolic link; give the file itself or a new name. Nothing was written.");
    if (S_ISDIR(sb.st_mode)) throw OutputRefused(Quoted(target) + " is a folder, not a file. Nothing was written.");
    if (!S_ISREG(sb.st_mode))
        throw OutputRefused(Quoted(target) +
                            " is a device or a pipe, not a file; it is not written over. Nothing was written.");
    // Comes last because it opens and reads the file, which only a regular file allows without
    // risk of blocking.
    if (HoldsDatabase(target))
        throw OutputRefused(Quoted(target) + " holds a database; it is never written over. Nothing was written.");
}

PendingOutput::PendingOutput(fs::path target) : target_(std::move(target)) {
    const fs::path folder = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the chosen name into pattern itself: "out/may.csv" gives "out/.may.csv." plus
    // six characters.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw OutputRefused("Cannot write in the folder of " + Quoted(target_) + ": " + std::strerror(errno) + ".");
    // mkstemp makes the file private; the output gets what any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temp_ = pattern;
}

PendingOutput::~PendingOutput() {
    if (done_) return;
    std::error_code ec;
    fs::remove(temp_, ec);
    fs::remove(temp_.string() + ".part", ec);
}

// The temporary stays in the first target's folder, so the new target must be on the same
// filesystem or the rename fails.
void PendingOutput::PutInPlace(const fs::path& target) {
    target_ = target;
    PutInPlace();
}

void PendingOutput::PutInPlace() {
    CheckOutputTarget(target_);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) PutInPlaceError(temp_, target_, errno);
    // Set only after the rename; when the check or the rename throws, the destructor still cleans
    // up.
    done_ = true;
}

}  // namespace norvane::tools
