#pragma once
// What an engine does with the rows of a bulk load (norvane/db/bulk_load.h).
// Rows arrive checked and conformed to their fields' types and sizes; the
// engine assigns AutoInc numbers, writes, and reports the tag of the row a
// failure concerns.
#include <cstdint>

#include "norvane/db/types.h"

namespace norvane::db {

class BulkSink {
public:
    virtual ~BulkSink() = default;
    // May keep the row's values (moved from) until a later write.
    virtual void add(Row& row, std::int64_t tag) = 0;
    // Writes what is held.
    virtual void flush() = 0;
    // The tag of the row the last failure concerned, or -1.
    std::int64_t failedTag = -1;
};

}  // namespace norvane::db
