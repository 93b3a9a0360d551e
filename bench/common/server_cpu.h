#pragma once
// Processor time of a PostgreSQL server running on this machine: its
// postmaster, every live child (the backends) and the children already gone
// (parallel workers), read from /proc. The benchmarks on a server add it to
// their own, since most of the work is done there.
#include <libpq-fe.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace benchcpu {

// Fields 14-17 of /proc/PID/stat: user and system time, and those of the
// children it has waited for.
inline bool ProcTimes(int pid, long& ticks, long& childTicks, int& parent) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return false;
    long v[14] = {};
    char state;
    if (std::sscanf(p + 2, "%c %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld", &state, &v[0], &v[1], &v[2],
                    &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13]) != 15)
        return false;
    parent = static_cast<int>(v[0]);
    ticks = v[10] + v[11];
    childTicks = v[12] + v[13];
    return true;
}

// The postmaster of the server a connection reaches, when that server runs
// here (0 otherwise): the parent of the connection's backend.
inline int PostmasterOf(PGconn* c) {
    int pid = PQbackendPID(c);
    char comm[64] = {};
    std::string commPath = "/proc/" + std::to_string(pid) + "/comm";
    if (FILE* f = std::fopen(commPath.c_str(), "r")) {
        if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
        std::fclose(f);
    }
    long t, ct;
    int parent = 0;
    if (std::strncmp(comm, "postgres", 8) != 0 || !ProcTimes(pid, t, ct, parent)) return 0;
    return parent;
}

// Processor seconds of the whole server so far; 0 without a postmaster.
inline double ServerCpu(int postmaster) {
    if (!postmaster) return 0;
    long total = 0, t, ct;
    int parent;
    if (!ProcTimes(postmaster, t, ct, parent)) return 0;
    total += t + ct;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        if (ProcTimes(std::atoi(name.c_str()), t, ct, parent) && parent == postmaster) total += t;
    }
    return static_cast<double>(total) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace benchcpu
