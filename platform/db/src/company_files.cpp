/*
 * Reads, writes and lists the files kept with a company, in its folder or, when the location is a
 * PostgreSQL address, through the server calls. Where a name is given it is checked before
 * anything else. In a folder, reading falls back to a match that ignores case, while writing fills
 * a temporary file and renames it into place. The engine's own files share the folder, so writing
 * refuses them and the folder listing leaves them out.
 */
#include "norvane/db/company_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "connection.h"
#include "norvane/db/errors.h"
#include "norvane/db/session.h"

namespace norvane::db {

namespace fs = std::filesystem;

namespace {

std::string Lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void CheckName(const std::string& name) {
    // A slash could lead out of the folder, and a zero byte would cut the name short in the C
    // calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > 255)
        ThrowEngineError(code::kBadDefinition, "\"" + name + "\" is not a plain file name (no folder).");
}

// The data engine's own files, never a company file.
bool EngineFile(const std::string& name) {
    const std::string n = Lowered(name);
    // The dot rule also covers the temporary files of WriteFolderFile. front needs a non-empty
    // name, which CheckName ensures before a write.
    return n.rfind(kDataFileName, 0) == 0 || n == "norvane.lck" || n.rfind("norvane-before-restore-", 0) == 0 ||
           n.front() == '.';
}

std::optional<std::string> ReadFolderFile(const std::string& folder, const std::string& name) {
    fs::path file = fs::path(folder) / name;
    std::error_code ec;
    // Tests the link itself, so a dangling link counts as present and fails at open instead of
    // being reported as absent.
    if (!fs::exists(fs::symlink_status(file, ec))) {
        // Without an exact match, the first entry that differs only in case is taken: "Logo.bmp"
        // answers for "logo.BMP". If there are several, directory order decides.
        const std::string want = Lowered(name);
        bool found = false;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            if (Lowered(e.path().filename().string()) == want) {
                file = e.path();
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    // Only a regular file: a FIFO would block the reader, a device never end.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat sb {};
    if (fd < 0 || ::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        const std::string why = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) ::close(fd);
        ThrowEngineError(code::kIoError, "Cannot read " + file.string() + " (" + why + ").");
    }
    if (static_cast<std::size_t>(sb.st_size) > kMostCompanyFileBytes) {
        ::close(fd);
        ThrowEngineError(code::kIoError, file.string() + " is too large for a company file.");
    }
    std::string bytes(static_cast<std::size_t>(sb.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

void WriteFolderFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    const fs::path target = fs::path(folder) / name;
    // Being in the same folder keeps the rename within one file system, where it replaces the
    // target in one step: a reader opens the old file or the new one, not a half-written one.
    std::string temp = (fs::path(folder) / ("." + name + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) ThrowEngineError(code::kIoError, "Cannot write in " + folder + " (" + std::strerror(errno) + ").");
    // mkstemp opens the file to its owner only, so the usual mode is set here; umask can be read
    // only by setting it. A mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so that the name does not come to stand for contents not yet on
    // disk.
    const bool ok = put == bytes.size() && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        // If the writing went well, it was rename that failed and errno is its own; otherwise the
        // value saved before close counts.
        const int why = ok ? errno : err;
        ::unlink(temp.c_str());
        ThrowEngineError(code::kIoError, "Cannot write " + target.string() + " (" + std::strerror(why) + ").");
    }
}

}  // namespace

std::optional<std::string> ReadCompanyFile(const std::string& location, const std::string& name) {
    CheckName(name);
    if (IsServerLocation(location)) return ReadServerFile(location, name);
    return ReadFolderFile(location, name);
}

void WriteCompanyFile(const std::string& location, const std::string& name, const std::string& bytes) {
    CheckName(name);
    if (EngineFile(name))
        ThrowEngineError(code::kBadDefinition, name + " is a file of the data engine, not a company file.");
    if (bytes.size() > kMostCompanyFileBytes)
        ThrowEngineError(code::kIoError, name + " is too large for a company file.");
    if (IsServerLocation(location)) return WriteServerFile(location, name, bytes);
    WriteFolderFile(location, name, bytes);
}

std::vector<std::string> CompanyFileNames(const std::string& location) {
    if (IsServerLocation(location)) return ServerFileNames(location);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(location, ec)) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file(ec) && !EngineFile(n)) names.push_back(n);
    }
    if (ec) ThrowEngineError(code::kNotFound, "Cannot read the folder " + location + " (" + ec.message() + ").");
    // Directory order is unspecified. Sorting goes by byte, so capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace norvane::db
