/*
 * Tells which file system holds a folder and whether that is reached over a network, so that
 * writing there can be refused. FileSystemOf uses the probe set with SetFileSystemProbe, or else
 * asks the kernel through RealProbe, which looks up a FUSE mount's subtype in the mount table and
 * hands magic and subtype to ClassifyFileSystem. The probe is shared by all threads behind a
 * mutex, held while the probe is copied or swapped but not while it runs.
 */
#include "norvane/db/file_system.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace norvane::db {

namespace {

struct Known {
    unsigned long magic;
    const char* name;
    bool network;
};

// From linux/magic.h and the file systems' own headers.
constexpr Known kKnown[] = {
    {0x6969, "nfs", true},        {0x517B, "smb", true},        {0xFF534D42, "cifs", true},
    {0xFE534D42, "smb2", true},   {0x5346414F, "afs", true},    {0x6B414653, "kafs", true},
    {0x01021997, "9p", true},     {0x73757245, "coda", true},   {0x564C, "ncp", true},
    {0x00C36400, "ceph", true},   {0x47504653, "gpfs", true},   {0x0BD00BD0, "lustre", true},
    {0x65735546, "fuse", true},   {0xEF53, "ext4", false},      {0x58465342, "xfs", false},
    {0x9123683E, "btrfs", false}, {0x01021994, "tmpfs", false}, {0x794C7630, "overlay", false},
    {0x2FC12FC1, "zfs", false},   {0xF2F52010, "f2fs", false},  {0x4D44, "vfat", false},
    {0x5346544E, "ntfs", false},  {0x3153464A, "jfs", false},   {0x52654973, "reiserfs", false},
};

// FUSE file systems that keep their files on this machine's own disks.
constexpr const char* kLocalFuse[] = {"ntfs-3g", "ntfs",      "bindfs",     "mergerfs", "unionfs",
                                      "encfs",   "gocryptfs", "squashfuse", "lxcfs",    "xdg-document-portal",
                                      "portal",  "exfat"};

std::mutex g_probeMutex;
FileSystemProbe g_probe;

// The mount table's type of the mount that holds `path`: the longest mount
// point that is a prefix of the folder's real path.
std::string MountType(const std::string& path) {
    char resolved[PATH_MAX];
    // Symbolic links are followed, so a link from a local disk into a network mount is judged by
    // its target. A path that does not resolve gives an empty type, and a FUSE mount then stays
    // marked as network.
    if (!::realpath(path.c_str(), resolved)) return {};
    const std::string real = resolved;
    std::ifstream in("/proc/self/mountinfo");
    std::string line, best, bestType;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        std::istringstream f(line);
        std::string id, parent, dev, root, point;
        f >> id >> parent >> dev >> root >> point;
        std::string word;
        // The optional fields vary in number, so words are skipped up to the lone dash; the type
        // comes right after it.
        while (f >> word && word != "-") {}
        std::string type;
        f >> type;
        // The slash test keeps /srv/data2 from counting as a folder under /srv/data.
        const bool under =
            real == point || point == "/" ||
            (real.size() > point.size() && real.compare(0, point.size(), point) == 0 && real[point.size()] == '/');
        // With >= the later line wins among equal mount points, since a newer mount hides the
        // older one in the same place.
        if (under && point.size() >= best.size()) {
            best = point;
            bestType = type;
        }
    }
    return bestType;
}

FileSystemKind RealProbe(const std::string& path) {
    struct statfs sf {};
    if (::statfs(path.c_str(), &sf) != 0) return {};
    // f_type can be a signed type, so a magic with its top bit set, such as 0xFF534D42, could
    // arrive sign-extended; the mask leaves the 32 bits that kKnown holds.
    const auto magic = static_cast<unsigned long>(sf.f_type) & 0xFFFFFFFFul;
    std::string subtype;
    if (magic == 0x65735546) {
        const std::string type = MountType(path);
        if (type.rfind("fuse.", 0) == 0)
            subtype = type.substr(5);
        else if (type == "fuseblk")
            subtype = "ntfs-3g";  // block-device FUSE mounts are local disks
    }
    return ClassifyFileSystem(magic, subtype);
}

}  // namespace

FileSystemKind ClassifyFileSystem(unsigned long magic, const std::string& subtype) {
    FileSystemKind k;
    k.magic = magic;
    for (const auto& known : kKnown)
        if (known.magic == magic) {
            k.name = known.name;
            k.network = known.network;
        }
    if (k.name.empty()) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "type 0x%lx", magic);
        k.name = hex;
        return k;
    }
    // FUSE counts as network unless the subtype is in kLocalFuse, so "fuse.sshfs" is treated as
    // remote and "fuse.bindfs" as local.
    if (k.name == "fuse" && !subtype.empty()) {
        k.name += "." + subtype;
        for (const char* local : kLocalFuse)
            if (subtype == local) k.network = false;
    }
    return k;
}

FileSystemKind FileSystemOf(const std::string& path) {
    FileSystemProbe probe;
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        probe = g_probe;
    }
    return probe ? probe(path) : RealProbe(path);
}

FileSystemProbe SetFileSystemProbe(FileSystemProbe probe) {
    std::lock_guard<std::mutex> lock(g_probeMutex);
    // The swap hands the former probe back, so a caller can restore it; setting an empty one
    // brings RealProbe into use again.
    std::swap(g_probe, probe);
    return probe;
}

std::string NetworkWriteRefusal(const std::string& folder, const FileSystemKind& kind) {
    return "The company folder " + folder + " is on a network file system (" + kind.name +
           "). Its data is only read here: clerks writing to it from several computers could damage it "
           "without any error. Put the company on the database server (norvane-admin copy " +
           folder + " postgresql://SERVER/DATABASE/SCHEMA; README.md, \"Companies on a database server\").";
}

}  // namespace norvane::db
