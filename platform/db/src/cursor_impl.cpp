#include "cursor_impl.h"

#include <algorithm>

#include "norvane/db/errors.h"

namespace norvane::db {

CursorImpl::~CursorImpl() { close(); }

void CursorImpl::close() {
    for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
    stmts_.clear();
    clearWindow();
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
    stmts_.size();  // statements stay cached: their text changes with the index
    if (!ix) return;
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
}

Rec CursorImpl::readRec(sqlite3_stmt* st) {
    Rec r;
    r.rowid = sqlite3_column_int64(st, 0);
    r.vals.resize(static_cast<size_t>(slotCount()));
    int col = 1;
    for (int i = 0; i < stored; ++i) r.vals[static_cast<size_t>(i)] = ColumnValue(st, col++);
    for (size_t h = 0; h < hiddenField.size(); ++h)
        r.vals[static_cast<size_t>(stored + calc) + h] = ColumnValue(st, col++);
    return r;
}

void CursorImpl::runLevel(const std::string& where, const std::vector<Value>& binds, Dir d, size_t want,
                          std::vector<Rec>& out) {
    const char* dir = d == Dir::Fwd ? "" : " DESC";
    std::string sql = selectList();
    if (!where.empty()) sql += " WHERE " + where;
    sql += " ORDER BY ";
    for (const auto& k : keyExpr) sql += k + dir + ", ";
    sql += std::string("rowid") + dir;
    sqlite3_stmt* st = stmt(sql);
    StmtGuard g(st);
    BindAll(st, binds);
    int rc;
    while (out.size() < want && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        Rec r = readRec(st);
        if (!filterOn || !filterOn() || accept(r)) out.push_back(std::move(r));
    }
    if (out.size() < want && rc != SQLITE_DONE) conn->fail(sqlite3_extended_errcode(conn->db()), display);
}

std::vector<Rec> CursorImpl::fetch(Dir d, const Anchor* a, size_t want) {
    std::vector<Rec> out;
    if (rangeNone || want == 0) return out;
    size_t n = keyExpr.size();
    size_t m = std::min(range.size(), n);
    std::string base;
    std::vector<Value> baseBinds;
    for (size_t i = 0; i < m; ++i) {
        base += (i ? " AND " : "") + keyExpr[i] + " IS ?";
        baseBinds.push_back(range[i]);
    }
    if (!a) {
        runLevel(base, baseBinds, d, want, out);
        return out;
    }
    size_t p = std::min(a->key.size(), n);
    auto keyAt = [&](size_t i) -> const Value& { return i < m ? range[i] : a->key[i]; };
    // Equal on columns [0, j).
    auto prefix = [&](size_t j, std::string& w, std::vector<Value>& b) {
        w.clear();
        b.clear();
        for (size_t i = 0; i < j; ++i) {
            w += (i ? " AND " : "") + keyExpr[i] + " IS ?";
            b.push_back(keyAt(i));
        }
    };
    auto level = [&](std::string w, std::vector<Value> b, const std::string& extra, const Value* v) {
        if (out.size() >= want) return;
        if (!extra.empty()) w += (w.empty() ? "" : " AND ") + extra;
        if (v) b.push_back(*v);
        runLevel(w, b, d, want, out);
    };
    std::string w;
    std::vector<Value> b;
    if (a->rowid && p == n) {
        prefix(n, w, b);
        Value rid(*a->rowid);
        level(w, b, d == Dir::Fwd ? "rowid > ?" : "rowid < ?", &rid);
    } else if (a->inclusive || a->equalOnly) {
        prefix(std::max(p, m), w, b);
        level(w, b, {}, nullptr);
    }
    if (a->equalOnly) return out;
    size_t top = a->rowid && p == n ? n : p;
    for (size_t j = top; j-- > m;) {
        prefix(j, w, b);
        const Value& v = keyAt(j);
        if (d == Dir::Fwd) {
            if (v.isNull()) level(w, b, keyExpr[j] + " IS NOT NULL", nullptr);
            else level(w, b, keyExpr[j] + " > ?", &v);
        } else if (!v.isNull()) {
            level(w, b, keyExpr[j] + " < ?", &v);
            level(w, b, keyExpr[j] + " IS NULL", nullptr);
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
    fetchSize = 16;
    win = fetch(Dir::Fwd, nullptr, static_cast<size_t>(fetchSize));
    pos = win.empty() ? -1 : 0;
    return pos >= 0;
}

bool CursorImpl::last() {
    fetchSize = 16;
    win = fetch(Dir::Back, nullptr, static_cast<size_t>(fetchSize));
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
    // Sequential reading asks for bigger windows, up to a bound.
    fetchSize = std::min(fetchSize * 2, 1024);
    Anchor a = anchorOf(current());
    auto more = fetch(Dir::Fwd, &a, static_cast<size_t>(fetchSize));
    if (more.empty()) return false;
    Rec cur = std::move(current());
    win = std::move(more);
    win.insert(win.begin(), std::move(cur));
    pos = 1;
    return true;
}

bool CursorImpl::prior() {
    if (!hasCurrent()) return last();
    if (pos > 0) {
        --pos;
        return true;
    }
    fetchSize = std::min(fetchSize * 2, 1024);
    Anchor a = anchorOf(current());
    auto more = fetch(Dir::Back, &a, static_cast<size_t>(fetchSize));
    if (more.empty()) return false;
    std::reverse(more.begin(), more.end());
    more.push_back(std::move(current()));
    win = std::move(more);
    pos = static_cast<int>(win.size()) - 2;
    return true;
}

bool CursorImpl::seek(const Anchor& a) {
    fetchSize = 16;
    auto rows = fetch(Dir::Fwd, &a, a.equalOnly ? 4 : static_cast<size_t>(fetchSize));
    if (rows.empty()) return false;
    win = std::move(rows);
    pos = 0;
    return true;
}

void CursorImpl::positionAt(Rec r) {
    fetchSize = 16;
    Anchor a = anchorOf(r);
    auto more = fetch(Dir::Fwd, &a, 15);
    win.clear();
    win.push_back(std::move(r));
    for (auto& x : more) win.push_back(std::move(x));
    pos = 0;
}

}  // namespace norvane::db
