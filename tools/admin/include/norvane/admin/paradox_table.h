#pragma once
// Reads one Paradox table (.DB) and the memo file (.MB) beside it, record by
// record, as offices of the old system keep their companies. The header is
// checked against the file before anything else reads it: a damaged, truncated
// or password-protected table, or one whose header lies about its record count,
// is a ParadoxError naming the file, never a crash or a hang. Records are
// streamed from the data blocks, so memory does not grow with the table.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::admin {

class ParadoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ParadoxType {
    Alpha,
    Date,
    Short,
    Long,
    Money,
    Number,
    Logical,
    Memo,
    Blob,
    FmtMemo,
    Ole,
    Graphic,
    Time,
    Timestamp,
    AutoInc,
    Bcd,
    Bytes,
};

// "alpha", "money", ... as a user of the old system would name the type.
const char* ParadoxTypeName(ParadoxType t);
// Bytes a field of the type takes in a record; 0 where the table chooses
// (alpha, bytes, memos and other blobs).
int ParadoxFixedSize(ParadoxType t);

struct ParadoxField {
    std::string name;
    ParadoxType type = ParadoxType::Alpha;
    int size = 0;  // bytes in the record
};

// One value of a record. Text is UTF-8 (converted from the table's code page);
// whole numbers (short, long, auto-increment, logical as 0/1, date as days since
// 1 January 0001, time as milliseconds since midnight) are `integer`; number,
// money and timestamp (milliseconds since 1 January 0001) are `real`; BCD is a
// decimal text in `text`; bytes and binary blobs are raw in `text`.
struct ParadoxValue {
    bool null = true;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

// Where the table's bytes come from: a file, or a buffer (the fuzz target).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly n bytes at offset; false when they are not all there.
    virtual bool read(std::uint64_t offset, void* out, std::size_t n) const = 0;
};
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);  // throws ParadoxError
std::unique_ptr<ByteSource> BufferSource(std::string_view bytes);     // bytes must outlive it

class ParadoxTable {
public:
    // `name` is what messages call the table (its file path). `memo` may be
    // null: a table with memo fields then fails on the first memo that lives
    // in the memo file. `codePage` 0 takes the header's own.
    ParadoxTable(std::string name, std::unique_ptr<ByteSource> data, std::unique_ptr<ByteSource> memo,
                 std::string memoName, int codePage = 0);
    ~ParadoxTable();
    ParadoxTable(const ParadoxTable&) = delete;
    ParadoxTable& operator=(const ParadoxTable&) = delete;

    // Opens `path`, and the .MB of the same name beside it (letter case
    // ignored) when the table has memo or blob fields; a missing memo file is
    // an error naming it.
    static std::unique_ptr<ParadoxTable> Open(const std::string& path, int codePage = 0);

    const std::string& name() const { return name_; }
    const std::vector<ParadoxField>& fields() const { return fields_; }
    std::int64_t recordCount() const { return recordCount_; }
    int codePage() const { return codePage_; }              // the one in use
    int headerCodePage() const { return headerCodePage_; }  // 0 when the header names none
    const std::string& memoName() const;                    // the memo file, found or expected

    // Reads the next record into `values` (one per field); false at the end.
    // Throws ParadoxError naming the file and the record (1-based).
    bool Next(std::vector<ParadoxValue>& values);
    std::int64_t recordNumber() const { return recordNo_; }  // of the last record read

private:
    struct Impl;
    // The text of a memo field from its ten-byte pointer (and the leader before
    // it); false when the memo is empty.
    bool ReadBlob(std::size_t fieldIndex, const char* fieldBytes, std::string& out);
    std::string name_;
    std::vector<ParadoxField> fields_;
    std::int64_t recordCount_ = 0;
    std::int64_t recordNo_ = 0;
    int codePage_ = 0;
    int headerCodePage_ = 0;
    std::unique_ptr<Impl> impl_;
};

// Day numbers and times of Paradox as this system's dates (days from
// 30 December 1899) and date-times.
std::int32_t ParadoxDateToTDate(std::int64_t paradoxDays);
double ParadoxTimestampToTDateTime(double paradoxMilliseconds);

// Finds `name` in `directory` with its exact spelling, else without regard to
// letter case; empty when there is none.
std::string FindFileNoCase(const std::string& directory, const std::string& name);

}  // namespace norvane::admin
