#pragma once
// Many rows into one table at once: an import, a copy between places, a demo
// company. Much cheaper than a cursor's Append and Post (no cursor, no read
// back of each row; on a server, PostgreSQL's COPY in batches instead of a
// few round trips a row), with the checks a cursor makes: each value takes
// its field's type and size as the field's setter would make it, a required
// field must hold a value, and the table's keys hold (a second row with a
// key already there is a key violation, 9729).
#include <cstdint>
#include <memory>
#include <string>

#include "norvane/db/api.h"
#include "norvane/db/types.h"

namespace norvane::db {

class Database;
class BulkSink;  // internal

class NORVANE_DB_API BulkLoad {
public:
    // The database must be in a transaction (StartTransaction): the rows are
    // seen by others at its Commit, and after an error its Rollback undoes
    // them all. Takes the table as a cursor opening it would (kTableBusy
    // while another program holds it exclusively).
    BulkLoad(Database& database, const std::string& tableName);
    ~BulkLoad();
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

    const TableDef& Definition() const;

    // One value per field of the table, in its order (null for none): whole
    // numbers for Integer, AutoInc, Date and Boolean, reals for Float, Money
    // and Timestamp, text for String and Memo. An AutoInc left null gets the
    // next number. `tag` names the row in an error (its line or record
    // number). Rows may be held and written later in a batch, so an error
    // can concern a row added before this one: FailedTag says which. The
    // row's values may be moved from.
    void Add(Row& row, std::int64_t tag);
    // Writes the rows still held. Returns the number of rows written in all.
    std::int64_t Finish();
    // The tag of the row the last error concerned; -1 when it concerned no
    // single row (the server lost, the transaction refused).
    std::int64_t FailedTag() const;

private:
    struct Rep;
    std::unique_ptr<Rep> rep_;
};

}  // namespace norvane::db
