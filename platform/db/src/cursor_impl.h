#pragma once
// The moving part of a cursor: which rows it may see (range), in which order
// (index), and a small window of rows around the current one. Rows are found
// by key: from the current row's key and rowid, the next rows are those whose
// key is greater, asked level by level (same leading fields, greater next
// field) so that every query is an index seek.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection.h"
#include "norvane/db/types.h"

namespace norvane::db {

class CursorImpl {
public:
    using Dir = norvane::db::Dir;
    struct Anchor {
        std::vector<Value> key;             // leading index values (from column 0)
        std::optional<std::int64_t> rowid;  // with a full key: strictly after this row
        bool inclusive = false;             // rows equal to the key count
        bool equalOnly = false;             // only rows equal to the key (exact lookup)
    };

    ~CursorImpl();
    void close();

    Connection* conn = nullptr;
    TableInfo info;
    std::string display;  // table name for messages

    // Slots: [0, stored) declared stored fields, [stored, stored + calc) calculated,
    // then hidden key columns the declaration lacks.
    std::vector<int> storedField;  // table field index per stored slot
    int stored = 0;
    int calc = 0;
    std::vector<int> hiddenField;  // table field index per hidden slot
    int slotCount() const { return stored + calc + static_cast<int>(hiddenField.size()); }

    // Index in use.
    const IndexInfo* index = nullptr;
    std::vector<int> keyField;  // table field index per key column
    std::vector<int> keySlot;
    void setIndex(const IndexInfo* ix);

    // Range on leading key fields; rangeNone shows no rows at all.
    std::vector<Value> range;
    bool rangeNone = false;

    // Window: rows [0, winLen) of win. The records past winLen, and those of
    // spare_ (the window being filled), keep their buffers: a sequential read
    // refills the same strings instead of allocating new ones for every row.
    std::vector<Rec> win;
    size_t winLen = 0;
    int pos = -1;
    int fetchSize = 16;
    // The window reaches the end of the rows in that direction: no query needed to know.
    bool endFwd = false, endBack = false;
    bool hasCurrent() const { return pos >= 0 && static_cast<size_t>(pos) < winLen; }
    Rec& current() { return win[static_cast<size_t>(pos)]; }

    // Filter: returns whether a record passes.
    std::function<bool(Rec&)> accept;
    std::function<bool()> filterOn;

    std::vector<Rec> fetch(Dir d, const Anchor* a, size_t want);
    // Fills out[len...] with up to `want` rows, reusing the records already
    // there; len ends past the last row read.
    void fetchInto(Dir d, const Anchor* a, size_t want, std::vector<Rec>& out, size_t& len);
    std::optional<Rec> readRow(std::int64_t rowid);
    std::int64_t count();
    Anchor anchorOf(const Rec& r) const;

    // Navigation on the window; false when there is no such row.
    bool first();
    bool last();
    bool next();
    bool prior();
    bool seek(const Anchor& a);
    // Stands on this row and fills the window forward from it.
    void positionAt(Rec r);
    void clearWindow() {
        dropStream();
        winLen = 0;
        pos = -1;
    }

    // Binds the cursor to a connection and a table (before the fields are laid out).
    void attach(Connection* c, TableInfo t, std::string displayName);

    std::unique_ptr<CursorQueries> queries;
    std::unique_ptr<TableLocks> locks;
    std::int64_t lockedRow = -1;

private:
    void runAfter(Dir d, const Anchor& a, size_t n, size_t floor, size_t want, std::vector<Rec>& out, size_t& len,
                  bool& truncated);
    void fetchAfterLast(Dir d, size_t floor, size_t want, std::vector<Rec>& out, size_t& len);
    // Swaps the filled spare_ in as the window of its first len rows.
    void install(size_t len);
    // The window was filled from a stream that goes on after its last row.
    bool streaming_ = false;
    // The fetch under way is a long forward read: its last level may open a stream.
    bool wantStream_ = false;
    void dropStream();
    std::vector<Rec> spare_;
    Rec lastRead_;
};

}  // namespace norvane::db
