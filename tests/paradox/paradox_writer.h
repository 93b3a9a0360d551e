#pragma once
// Writes Paradox tables for the tests and the benchmark, as the old system
// would have left them: the .DB through pxlib, the memo file (.MB) by hand
// (pxlib's own memo files cannot be read back on 64-bit machines), and helpers
// that damage a header the way a disk or a careless copy would.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "norvane/admin/paradox_table.h"

namespace norvane::paradox_test {

using admin::ParadoxType;

struct Column {
    std::string name;
    ParadoxType type;
    int size = 0;      // bytes in the record; 0 takes the type's own size
    int decimals = 0;  // BCD only
};

// A cell: empty, a whole number (short, long, auto-increment, logical 0/1,
// date in Paradox days, time in milliseconds), a real (number, money,
// timestamp in milliseconds) or text (alpha and memo as UTF-8, converted to the
// table's code page; BCD as a decimal text; bytes as they are).
using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;
using Record = std::vector<Cell>;

class TableWriter {
public:
    // `dbPath` ends in ".DB" (any case); the memo file gets the same name with
    // ".MB" when a column is a memo.
    TableWriter(const std::string& dbPath, std::vector<Column> columns, int codePage = 1252);
    // pxlib adds a record in a millisecond or two, too slow for a benchmark of
    // millions: in bulk mode pxlib still makes the header and encodes each
    // value, but the data blocks (32 KB each) are laid out here.
    TableWriter(const std::string& dbPath, std::vector<Column> columns, int codePage, bool bulk);
    ~TableWriter();
    void Add(const Record& record);
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

void WriteTable(const std::string& dbPath, const std::vector<Column>& columns, const std::vector<Record>& records,
                int codePage = 1252);

// Paradox day number of a civil date.
std::int64_t ParadoxDays(int year, int month, int day);

// Raw access for damaging files.
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
void PatchU16(const std::string& path, std::size_t offset, std::uint16_t value);
void PatchU32(const std::string& path, std::size_t offset, std::uint32_t value);

}  // namespace norvane::paradox_test
