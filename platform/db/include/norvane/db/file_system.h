#pragma once
// What kind of file system holds a company folder. SQLite's write-ahead log
// keeps its index in shared memory and its locks are POSIX locks: both are
// local to one machine. On a network file system, clerks on two machines
// would each see their own index and locks and could damage the company
// without any error, so a company there is only read; a company that
// several machines write lives on the database server.
#include <functional>
#include <string>

#include "norvane/db/api.h"

namespace norvane::db {

struct FileSystemKind {
    unsigned long magic = 0;  // statfs f_type
    std::string name;         // "ext4", "nfs", "fuse.sshfs", ...
    bool network = false;     // writes from several machines are unsafe
};

// What statfs (and, for FUSE, the mount table's subtype) says of the folder
// as it is mounted. `subtype` is the part after "fuse." ("sshfs"), empty when
// unknown; an unknown FUSE file system counts as a network one, since most
// are (sshfs, rclone, s3fs) and a local one loses nothing but writes.
NORVANE_DB_API FileSystemKind ClassifyFileSystem(unsigned long magic, const std::string& subtype);

// The kind of file system `path` lies on. An unknown or unreadable one counts
// as local: it is what every folder was before this check.
NORVANE_DB_API FileSystemKind FileSystemOf(const std::string& path);

// Tests stand another answer in for statfs and the mount table; an empty
// function puts the real ones back. Returns the previous one.
using FileSystemProbe = std::function<FileSystemKind(const std::string& path)>;
NORVANE_DB_API FileSystemProbe SetFileSystemProbe(FileSystemProbe probe);

// The message of a write refused on a network file system, naming the folder
// and the file system and pointing to the database server.
NORVANE_DB_API std::string NetworkWriteRefusal(const std::string& folder, const FileSystemKind& kind);

}  // namespace norvane::db
