#include "cursor_impl.h"

#include <algorithm>

#include "norvane/db/errors.h"

namespace norvane::db {

CursorImpl::~CursorImpl() { close(); }

void CursorImpl::dropLevelStmts() {
    for (auto& [k, st] : levelStmts_) sqlite3_finalize(st);
    levelStmts_.clear();
}

void CursorImpl::close() {
    for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
    stmts_.clear();
    dropLevelStmts();
    clearWindow();
    win.clear();
    spare_.clear();
    locks.close();
    lockedRow = -1;
    conn = nullptr;
    index = nullptr;
}

sqlite3_stmt* CursorImpl::stmt(const std::string& sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(conn->db(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &st, nullptr);
    if (rc != SQLITE_OK) conn->fail(sqlite3_extended_errcode(conn->db()), display);
    stmts_.emplace(sql, st);
    return st;
}

std::string CursorImpl::fieldExpr(int tableField) const {
    return Quote(info.def.fields[static_cast<size_t>(tableField)].name);
}

std::string CursorImpl::selectList() const {
    std::string s = "SELECT rowid";
    for (int f : storedField) s += ", " + fieldExpr(f);
    for (int f : hiddenField) s += ", " + fieldExpr(f);
    return s + " FROM " + Quote(info.key);
}

void CursorImpl::setIndex(const IndexInfo* ix) {
    index = ix;
    keyExpr.clear();
    keySlot.clear();
    hiddenField.clear();
    dropLevelStmts();
    selectList_.clear();
    if (!ix) {
        selectList_ = selectList();
        return;
    }
    for (const auto& name : ix->def.fields) {
        int f = info.fieldIndex(name);
        std::string e = fieldExpr(f);
        if (ix->def.caseInsensitive) e += " COLLATE NOCASE";
        keyExpr.push_back(e);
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
    selectList_ = selectList();
}

Rec CursorImpl::readRec(sqlite3_stmt* st) {
    Rec r;
    readInto(st, r);
    return r;
}

void CursorImpl::readInto(sqlite3_stmt* st, Rec& r) {
    r.rowid = sqlite3_column_int64(st, 0);
    r.vals.resize(static_cast<size_t>(slotCount()));
    int col = 1;
    for (int i = 0; i < stored; ++i) ColumnInto(st, col++, r.vals[static_cast<size_t>(i)]);
    for (int i = 0; i < calc; ++i) r.vals[static_cast<size_t>(stored + i)].setNull();
    for (size_t h = 0; h < hiddenField.size(); ++h)
        ColumnInto(st, col++, r.vals[static_cast<size_t>(stored + calc) + h]);
}

sqlite3_stmt* CursorImpl::levelStmt(Dir d, size_t eq, Cond c) {
    std::uint32_t key = (d == Dir::Fwd ? 0u : 1u) << 24 | static_cast<std::uint32_t>(eq) << 8 |
                        static_cast<std::uint32_t>(c);
    auto it = levelStmts_.find(key);
    if (it != levelStmts_.end()) return it->second;
    std::string where;
    for (size_t i = 0; i < eq; ++i) where += (i ? " AND " : "") + keyExpr[i] + " IS ?";
    std::string cond;
    switch (c) {
    case Cond::None: break;
    case Cond::Rowid: cond = d == Dir::Fwd ? "rowid > ?" : "rowid < ?"; break;
    case Cond::Greater: cond = keyExpr[eq] + " > ?"; break;
    case Cond::NotNull: cond = keyExpr[eq] + " IS NOT NULL"; break;
    case Cond::Less: cond = keyExpr[eq] + " < ?"; break;
    case Cond::IsNull: cond = keyExpr[eq] + " IS NULL"; break;
    }
    if (!cond.empty()) where += (where.empty() ? "" : " AND ") + cond;
    const char* dir = d == Dir::Fwd ? "" : " DESC";
    std::string sql = selectList_.empty() ? selectList() : selectList_;
    if (!where.empty()) sql += " WHERE " + where;
    sql += " ORDER BY ";
    for (const auto& k : keyExpr) sql += k + dir + ", ";
    sql += std::string("rowid") + dir;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(conn->db(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &st, nullptr);
    if (rc != SQLITE_OK) conn->fail(sqlite3_extended_errcode(conn->db()), display);
    levelStmts_.emplace(key, st);
    return st;
}

void CursorImpl::runLevel(sqlite3_stmt* st, const std::vector<Value>& binds, size_t want, std::vector<Rec>& out,
                          size_t& len) {
    ReadScope rs(*conn);
    StmtGuard g(st);
    BindAll(st, binds);
    bool filtering = filterOn && filterOn();
    int rc = SQLITE_DONE;
    while (len < want && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (len == out.size()) out.emplace_back();
        Rec& r = out[len];
        readInto(st, r);
        if (!filtering || accept(r)) ++len;
    }
    if (len < want && rc != SQLITE_DONE) conn->fail(sqlite3_extended_errcode(conn->db()), display);
}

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
    size_t n = keyExpr.size();
    size_t m = std::min(range.size(), n);
    auto keyAt = [&](size_t i) -> const Value& { return i < m ? range[i] : a->key[i]; };
    std::vector<Value> b;
    b.reserve(n + 1);
    auto run = [&](size_t eq, Cond c, const Value* extra) {
        if (len >= want) return;
        b.clear();
        for (size_t i = 0; i < eq; ++i) b.push_back(keyAt(i));
        if (extra) b.push_back(*extra);
        runLevel(levelStmt(d, eq, c), b, want, out, len);
    };
    if (!a) {
        run(m, Cond::None, nullptr);
        return;
    }
    size_t p = std::min(a->key.size(), n);
    bool fullKey = a->rowid && p == n;
    if (fullKey) {
        // In a unique index no other row shares a key without nulls.
        bool unique = index && (index->def.unique || index->def.primary);
        bool hasNull = std::any_of(a->key.begin(), a->key.end(), [](const Value& v) { return v.isNull(); });
        Value rid(*a->rowid);
        if (!unique || hasNull) run(n, Cond::Rowid, &rid);
    } else if (a->inclusive || a->equalOnly) {
        run(std::max(p, m), Cond::None, nullptr);
    }
    if (a->equalOnly) return;
    for (size_t j = fullKey ? n : p; j-- > m;) {
        const Value& v = keyAt(j);
        if (d == Dir::Fwd) {
            if (v.isNull()) run(j, Cond::NotNull, nullptr);
            else run(j, Cond::Greater, &v);
        } else if (!v.isNull()) {
            run(j, Cond::Less, &v);
            run(j, Cond::IsNull, nullptr);
        }
    }
}

std::optional<Rec> CursorImpl::readRow(std::int64_t rowid) {
    sqlite3_stmt* st = stmt(selectList() + " WHERE rowid = ?");
    ReadScope rs(*conn);
    StmtGuard g(st);
    BindAll(st, {Value(rowid)});
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return readRec(st);
    if (rc != SQLITE_DONE) conn->fail(sqlite3_extended_errcode(conn->db()), display);
    return std::nullopt;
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
    std::string sql = "SELECT COUNT(*) FROM " + Quote(info.key);
    std::vector<Value> binds;
    size_t m = std::min(range.size(), keyExpr.size());
    for (size_t i = 0; i < m; ++i) {
        sql += (i ? " AND " : " WHERE ") + keyExpr[i] + " IS ?";
        binds.push_back(range[i]);
    }
    sqlite3_stmt* st = stmt(sql);
    ReadScope rs(*conn);
    StmtGuard g(st);
    BindAll(st, binds);
    if (sqlite3_step(st) != SQLITE_ROW) conn->fail(sqlite3_extended_errcode(conn->db()), display);
    return sqlite3_column_int64(st, 0);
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
    // A range (the rows of one master record) is mostly read whole, and a
    // second query costs more than the rows it saves; an open table only
    // needs what a screen shows.
    fetchSize = range.empty() ? 16 : 64;
    size_t len = 0;
    fetchInto(Dir::Fwd, nullptr, static_cast<size_t>(fetchSize), spare_, len);
    install(len);
    endBack = true;
    endFwd = len < static_cast<size_t>(fetchSize);
    pos = len == 0 ? -1 : 0;
    return pos >= 0;
}

bool CursorImpl::last() {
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
    fetchSize = std::min(fetchSize * 2, 1024);
    Anchor a = anchorOf(current());
    // The new window starts with the current row, so that Prior still finds it.
    if (spare_.empty()) spare_.emplace_back();
    size_t len = 1;
    fetchInto(Dir::Fwd, &a, static_cast<size_t>(fetchSize), spare_, len);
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
    fetchSize = std::min(fetchSize * 2, 1024);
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
