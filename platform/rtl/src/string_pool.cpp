/*
 * Keeps reference-counted strings in one process-wide table, addressed by number. StrNew hands out
 * a handle with one reference, StrAddRef and StrRelease move the count, and the entry goes when it
 * reaches zero. Handle 0 stands for the empty string and has no entry; one mutex guards the table
 * and the counter.
 */
#include "norvane/rtl/string_pool.h"

#include <mutex>
#include <unordered_map>

namespace norvane {
namespace {

struct Entry {
    std::string text;
    std::uint32_t refs;
};

struct Pool {
    std::mutex mu;
    std::unordered_map<StrHandle, Entry> entries;
    StrHandle next = 1;
};

Pool& pool() {
    // Never destroyed: libraries unloaded late in process exit may still release.
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

// Equal texts are not shared: two calls with "abc" give two handles, each with its own count.
StrHandle StrNew(std::string_view text) {
    if (text.empty()) return 0;
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    StrHandle h;
    do {
        h = p.next++;
        if (p.next == 0) p.next = 1;
    } while (h == 0 || p.entries.count(h));
    p.entries.emplace(h, Entry{std::string(text), 1});
    return h;
}

StrHandle StrAddRef(StrHandle h) {
    if (h == 0) return 0;
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    auto it = p.entries.find(h);
    // An unknown handle yields 0, so the caller does not keep a dead one.
    if (it == p.entries.end()) return 0;
    ++it->second.refs;
    return h;
}

void StrRelease(StrHandle h) {
    if (h == 0) return;
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    auto it = p.entries.find(h);
    if (it == p.entries.end()) return;
    if (--it->second.refs == 0) p.entries.erase(it);
}

// Returns a copy made under the lock, which stays valid after the handle is released.
std::string StrGet(StrHandle h) {
    if (h == 0) return {};
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    auto it = p.entries.find(h);
    return it == p.entries.end() ? std::string() : it->second.text;
}

std::uint32_t StrRefCount(StrHandle h) {
    if (h == 0) return 0;
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    auto it = p.entries.find(h);
    return it == p.entries.end() ? 0 : it->second.refs;
}

std::size_t StrLiveCount() {
    Pool& p = pool();
    std::lock_guard lock(p.mu);
    return p.entries.size();
}

}  // namespace norvane
