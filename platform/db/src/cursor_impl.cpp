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
    pool_.clear();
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

void CursorImpl::recycle(std::vector<Rec>& old) {
    for (auto& r : old)
        if (pool_.size() < 2048) pool_.push_back(std::move(r.vals));
    old.clear();
}

Rec CursorImpl::readRec(sqlite3_stmt* st) {
    Rec r;
    if (!pool_.empty()) {
        r.vals = std::move(pool_.back());
        pool_.pop_back();
    }
    r.rowid = sqlite3_column_int64(st, 0);
    r.vals.resize(static_cast<size_t>(slotCount()));
    int col = 1;
    for (int i = 0; i < stored; ++i) ColumnInto(st, col++, r.vals[static_cast<size_t>(i)]);
    for (int i = 0; i < calc; ++i) r.vals[static_cast<size_t>(stored + i)].setNull();
    for (size_t h = 0; h < hiddenField.size(); ++h)
        ColumnInto(st, col++, r.vals[static_cast<size_t>(stored + calc) + h]);
    return r;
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

void CursorImpl::runLevel(sqlite3_stmt* st, const std::vector<Value>& binds, size_t want, std::vector<Rec>& out) {
    StmtGuard g(st);
    BindAll(st, binds);
    bool filtering = filterOn && filterOn();
    int rc = SQLITE_DONE;
    while (out.size() < want && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        Rec r = readRec(st);
        if (!filtering || accept(r)) out.push_back(std::move(r));
    }
    if (out.size() < want && rc != SQLITE_DONE) conn->fail(sqlite3_extended_errcode(conn->db()), display);
}

std::vector<Rec> CursorImpl::fetch(Dir d, const Anchor* a, size_t want) {
    std::vector<Rec> out;
    if (rangeNone || want == 0) return out;
    out.reserve(std::min<size_t>(want, 1024));
    size_t n = keyExpr.size();
    size_t m = std::min(range.size(), n);
    auto keyAt = [&](size_t i) -> const Value& { return i < m ? range[i] : a->key[i]; };
    std::vector<Value> b;
    b.reserve(n + 1);
    auto run = [&](size_t eq, Cond c, const Value* extra) {
        if (out.size() >= want) return;
        b.clear();
        for (size_t i = 0; i < eq; ++i) b.push_back(keyAt(i));
        if (extra) b.push_back(*extra);
        runLevel(levelStmt(d, eq, c), b, want, out);
    };
    if (!a) {
        run(m, Cond::None, nullptr);
        return out;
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
    if (a->equalOnly) return out;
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
    return out;
}

std::optional<Rec> CursorImpl::readRow(std::int64_t rowid) {
    sqlite3_stmt* st = stmt(selectList() + " WHERE rowid = ?");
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

bool CursorImpl::first() {
    // A range (the rows of one master record) is mostly read whole, and a
    // second query costs more than the rows it saves; an open table only
    // needs what a screen shows.
    fetchSize = range.empty() ? 16 : 64;
    auto rows = fetch(Dir::Fwd, nullptr, static_cast<size_t>(fetchSize));
    recycle(win);
    win = std::move(rows);
    endBack = true;
    endFwd = win.size() < static_cast<size_t>(fetchSize);
    pos = win.empty() ? -1 : 0;
    return pos >= 0;
}

bool CursorImpl::last() {
    fetchSize = 16;
    auto rows = fetch(Dir::Back, nullptr, static_cast<size_t>(fetchSize));
    recycle(win);
    win = std::move(rows);
    endFwd = true;
    endBack = win.size() < static_cast<size_t>(fetchSize);
    std::reverse(win.begin(), win.end());
    pos = static_cast<int>(win.size()) - 1;
    return pos >= 0;
}

bool CursorImpl::next() {
    if (!hasCurrent()) return first();
    if (pos + 1 < static_cast<int>(win.size())) {
        ++pos;
        return true;
    }
    if (endFwd) return false;
    // Sequential reading asks for bigger windows, up to a bound.
    fetchSize = std::min(fetchSize * 2, 1024);
    Anchor a = anchorOf(current());
    auto more = fetch(Dir::Fwd, &a, static_cast<size_t>(fetchSize));
    endFwd = more.size() < static_cast<size_t>(fetchSize);
    endBack = false;
    if (more.empty()) return false;
    Rec cur = std::move(current());
    recycle(win);
    win.reserve(more.size() + 1);
    win.push_back(std::move(cur));
    for (auto& r : more) win.push_back(std::move(r));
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
    auto more = fetch(Dir::Back, &a, static_cast<size_t>(fetchSize));
    endBack = more.size() < static_cast<size_t>(fetchSize);
    endFwd = false;
    if (more.empty()) return false;
    std::reverse(more.begin(), more.end());
    more.push_back(std::move(current()));
    recycle(win);
    win = std::move(more);
    pos = static_cast<int>(win.size()) - 2;
    return true;
}

bool CursorImpl::seek(const Anchor& a) {
    fetchSize = 16;
    auto rows = fetch(Dir::Fwd, &a, a.equalOnly ? 4 : static_cast<size_t>(fetchSize));
    if (rows.empty()) return false;
    recycle(win);
    win = std::move(rows);
    endFwd = endBack = false;
    pos = 0;
    return true;
}

void CursorImpl::positionAt(Rec r) {
    // The rows after it are read when the cursor moves on, not before: a key
    // lookup or a post then costs one row.
    fetchSize = 16;
    recycle(win);
    win.push_back(std::move(r));
    endFwd = endBack = false;
    pos = 0;
}

}  // namespace norvane::db
