#include "cursor_impl.h"

#include <algorithm>

#include "norvane/db/errors.h"

namespace norvane::db {

CursorImpl::~CursorImpl() { close(); }

void CursorImpl::attach(Connection* c, TableInfo t, std::string displayName) {
    conn = c;
    info = std::move(t);
    display = std::move(displayName);
    queries = c->queries(*this);
}

void CursorImpl::dropStream() {
    if (!streaming_) return;
    streaming_ = false;
    if (queries) queries->closeStream();
}

void CursorImpl::close() {
    streaming_ = false;
    queries.reset();
    clearWindow();
    win.clear();
    spare_.clear();
    locks.reset();
    lockedRow = -1;
    conn = nullptr;
    index = nullptr;
}

void CursorImpl::setIndex(const IndexInfo* ix) {
    index = ix;
    keyField.clear();
    keySlot.clear();
    hiddenField.clear();
    if (ix) {
        for (const auto& name : ix->def.fields) {
            int f = info.fieldIndex(name);
            keyField.push_back(f);
            auto it = std::find(storedField.begin(), storedField.end(), f);
            if (it != storedField.end()) {
                keySlot.push_back(static_cast<int>(it - storedField.begin()));
            } else {
                auto h = std::find(hiddenField.begin(), hiddenField.end(), f);
                if (h == hiddenField.end()) {
                    hiddenField.push_back(f);
                    h = hiddenField.end() - 1;
                }
                keySlot.push_back(stored + calc + static_cast<int>(h - hiddenField.begin()));
            }
        }
    }
    streaming_ = false;
    if (queries) queries->reset();
}

namespace {

// The rows past key column `j` holding `v`, in key order (nulls first): going
// forward, the non-null values after a null or the greater ones; going back,
// the lesser ones and then the nulls.
template <class Run>
void RunLevelPast(Dir d, size_t j, const Value& v, Run& run) {
    if (d == Dir::Fwd) {
        if (v.isNull())
            run(j, Cond::NotNull, nullptr);
        else
            run(j, Cond::Greater, &v);
    } else if (!v.isNull()) {
        run(j, Cond::Less, &v);
        run(j, Cond::IsNull, nullptr);
    }
}

}  // namespace

std::vector<Rec> CursorImpl::fetch(Dir d, const Anchor* a, size_t want) {
    std::vector<Rec> out;
    size_t len = 0;
    fetchInto(d, a, want, out, len);
    out.resize(len);
    return out;
}

void CursorImpl::fetchInto(Dir d, const Anchor* a, size_t want, std::vector<Rec>& out, size_t& len) {
    if (rangeNone || want == 0) return;
    // From here on `want` is the end position in out.
    want = len + std::min(want, SIZE_MAX - len);
    size_t n = keyField.size();
    size_t m = std::min(range.size(), n);
    auto keyAt = [&](size_t i) -> const Value& { return i < m ? range[i] : a->key[i]; };
    std::vector<Value> b;
    b.reserve(n + 1);
    bool truncated = false;
    auto run = [&](size_t eq, Cond c, const Value* extra) {
        if (len >= want || truncated) return;
        b.clear();
        for (size_t i = 0; i < eq; ++i) b.push_back(keyAt(i));
        if (extra) b.push_back(*extra);
        truncated = queries->level(d, eq, c, b, want, out, len, lastRead_);
    };
    if (!a) {
        run(m, Cond::None, nullptr);
        if (truncated) fetchAfterLast(d, m, want, out, len);
        return;
    }
    size_t p = std::min(a->key.size(), n);
    bool fullKey = a->rowid && p == n;
    if (fullKey) {
        runAfter(d, *a, n, m, want, out, len, truncated);
        if (truncated) fetchAfterLast(d, m, want, out, len);
        return;
    }
    if (a->inclusive || a->equalOnly) run(std::max(p, m), Cond::None, nullptr);
    if (a->equalOnly) {
        if (truncated) fetchAfterLast(d, std::max(p, m), want, out, len);
        return;
    }
    for (size_t j = p; j-- > m;) {
        const Value& v = keyAt(j);
        RunLevelPast(d, j, v, run);
    }
    if (truncated) fetchAfterLast(d, m, want, out, len);
}

// The rows after a full key and rowid, down to the level that keeps the
// first `floor` key columns equal.
void CursorImpl::runAfter(Dir d, const Anchor& a, size_t n, size_t floor, size_t want, std::vector<Rec>& out,
                          size_t& len, bool& truncated) {
    std::vector<Value> b;
    auto run = [&](size_t eq, Cond c, const Value* extra) {
        if (len >= want || truncated) return;
        b.assign(a.key.begin(), a.key.begin() + static_cast<std::ptrdiff_t>(eq));
        if (extra) b.push_back(*extra);
        truncated = queries->level(d, eq, c, b, want, out, len, lastRead_);
    };
    // In a unique index no other row shares a key without nulls.
    bool unique = index && (index->def.unique || index->def.primary);
    bool hasNull = std::any_of(a.key.begin(), a.key.end(), [](const Value& v) { return v.isNull(); });
    Value rid(*a.rowid);
    if (!unique || hasNull) run(n, Cond::Rowid, &rid);
    for (size_t j = n; j-- > floor;) {
        const Value& v = a.key[j];
        if (d == Dir::Fwd && j == floor && wantStream_ && len < want && !truncated) {
            // The rest of the read in one query the engine keeps open.
            b.assign(a.key.begin(), a.key.begin() + static_cast<std::ptrdiff_t>(j));
            if (!v.isNull()) b.push_back(v);
            if (queries->openStream(j, v.isNull() ? Cond::NotNull : Cond::Greater, b)) {
                CursorQueries::Stream st = queries->streamFetch(want, out, len);
                if (st != CursorQueries::Stream::Gone) {
                    streaming_ = st == CursorQueries::Stream::More;
                    if (!streaming_) queries->closeStream();
                    continue;
                }
            }
        }
        RunLevelPast(d, j, v, run);
    }
}

// An engine that reads in bounded batches may stop before `want` rows passed
// the filter: reading goes on from the last row it read.
void CursorImpl::fetchAfterLast(Dir d, size_t floor, size_t want, std::vector<Rec>& out, size_t& len) {
    bool truncated = true;
    while (truncated && len < want) {
        truncated = false;
        Anchor a = anchorOf(lastRead_);
        runAfter(d, a, keyField.size(), floor, want, out, len, truncated);
    }
}

std::optional<Rec> CursorImpl::readRow(std::int64_t rowid) {
    Rec r;
    if (!queries->readRow(rowid, r)) return std::nullopt;
    return r;
}

std::int64_t CursorImpl::count() {
    if (rangeNone) return 0;
    if (filterOn && filterOn()) {
        std::int64_t n = 0;
        std::function<bool(Rec&)> keep = accept;
        accept = [&](Rec& r) {
            if (keep(r)) ++n;
            return false;
        };
        try {
            fetch(Dir::Fwd, nullptr, SIZE_MAX);
        } catch (...) {
            accept = keep;
            throw;
        }
        accept = keep;
        return n;
    }
    size_t m = std::min(range.size(), keyField.size());
    return queries->count(std::vector<Value>(range.begin(), range.begin() + static_cast<std::ptrdiff_t>(m)));
}

CursorImpl::Anchor CursorImpl::anchorOf(const Rec& r) const {
    Anchor a;
    for (int s : keySlot) a.key.push_back(r.vals[static_cast<size_t>(s)]);
    a.rowid = r.rowid;
    return a;
}

void CursorImpl::install(size_t len) {
    std::swap(win, spare_);
    winLen = len;
}

bool CursorImpl::first() {
    dropStream();
    // A range (the rows of one master record) is mostly read whole, and a
    // second query costs more than the rows it saves; an open table only
    // needs what a screen shows.
    fetchSize = range.empty() ? 16 : conn->rangeWindow();
    size_t len = 0;
    fetchInto(Dir::Fwd, nullptr, static_cast<size_t>(fetchSize), spare_, len);
    install(len);
    endBack = true;
    endFwd = len < static_cast<size_t>(fetchSize);
    pos = len == 0 ? -1 : 0;
    return pos >= 0;
}

bool CursorImpl::last() {
    dropStream();
    fetchSize = 16;
    size_t len = 0;
    fetchInto(Dir::Back, nullptr, static_cast<size_t>(fetchSize), spare_, len);
    std::reverse(spare_.begin(), spare_.begin() + static_cast<std::ptrdiff_t>(len));
    install(len);
    endFwd = true;
    endBack = len < static_cast<size_t>(fetchSize);
    pos = static_cast<int>(len) - 1;
    return pos >= 0;
}

bool CursorImpl::next() {
    if (!hasCurrent()) return first();
    if (static_cast<size_t>(pos) + 1 < winLen) {
        ++pos;
        return true;
    }
    if (endFwd) return false;
    // Sequential reading asks for bigger windows, up to a bound.
    fetchSize = std::min(fetchSize * 2, conn->maxWindow());
    Anchor a = anchorOf(current());
    // The new window starts with the current row, so that Prior still finds it.
    if (spare_.empty()) spare_.emplace_back();
    size_t len = 1;
    bool streamed = false;
    if (streaming_) {
        // The stream goes on right after the current row, the window's last.
        CursorQueries::Stream st;
        try {
            st = queries->streamFetch(len + static_cast<size_t>(fetchSize), spare_, len);
        } catch (...) {
            streaming_ = false;
            queries->closeStream();
            throw;
        }
        streamed = st != CursorQueries::Stream::Gone;
        streaming_ = st == CursorQueries::Stream::More;
        if (st == CursorQueries::Stream::End) queries->closeStream();
    }
    if (!streamed) {
        // Windows at their largest: a long forward read.
        wantStream_ = fetchSize >= conn->maxWindow();
        try {
            fetchInto(Dir::Fwd, &a, static_cast<size_t>(fetchSize), spare_, len);
        } catch (...) {
            wantStream_ = false;
            dropStream();
            throw;
        }
        wantStream_ = false;
    }
    endFwd = len - 1 < static_cast<size_t>(fetchSize);
    endBack = false;
    if (len == 1) return false;
    std::swap(spare_[0], current());
    install(len);
    pos = 1;
    return true;
}

bool CursorImpl::prior() {
    if (!hasCurrent()) return last();
    if (pos > 0) {
        --pos;
        return true;
    }
    if (endBack) return false;
    dropStream();
    fetchSize = std::min(fetchSize * 2, conn->maxWindow());
    Anchor a = anchorOf(current());
    size_t len = 0;
    fetchInto(Dir::Back, &a, static_cast<size_t>(fetchSize), spare_, len);
    endBack = len < static_cast<size_t>(fetchSize);
    endFwd = false;
    if (len == 0) return false;
    std::reverse(spare_.begin(), spare_.begin() + static_cast<std::ptrdiff_t>(len));
    if (spare_.size() == len) spare_.emplace_back();
    std::swap(spare_[len], current());
    install(len + 1);
    pos = static_cast<int>(len) - 1;
    return true;
}

bool CursorImpl::seek(const Anchor& a) {
    dropStream();
    fetchSize = 16;
    size_t len = 0;
    fetchInto(Dir::Fwd, &a, a.equalOnly ? 4 : static_cast<size_t>(fetchSize), spare_, len);
    if (len == 0) return false;
    install(len);
    endFwd = endBack = false;
    pos = 0;
    return true;
}

void CursorImpl::positionAt(Rec r) {
    dropStream();
    // The rows after it are read when the cursor moves on, not before: a key
    // lookup or a post then costs one row.
    fetchSize = 16;
    if (win.empty()) win.emplace_back();
    win[0] = std::move(r);
    winLen = 1;
    endFwd = endBack = false;
    pos = 0;
}

}  // namespace norvane::db
