#pragma once
// Import and export of one table as CSV, so that a company can be brought over
// from a spreadsheet or another system. The header row names the fields (some
// or all of the table's, in any order, matched without regard to case); the
// other fields stay empty. Values: dates YYYY-MM-DD, timestamps
// YYYY-MM-DD HH:MM:SS, amounts and numbers with a dot, booleans true/false,
// text in UTF-8; an empty cell is an empty (null) value. Auto-increment values
// given in the file are kept.
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::admin {

// A file that cannot be imported: `line` is the line of the file where the bad
// record starts (1 is the header), 0 when the file as a whole is at fault.
class ImportError : public std::runtime_error {
public:
    ImportError(int line, const std::string& message);
    int line() const { return line_; }

private:
    int line_;
};

struct CsvRecord {
    int line = 0;  // line where the record starts
    std::vector<std::string> cells;
};

// RFC 4180: commas, double quotes around cells that hold commas, quotes or line
// breaks, a doubled quote for a quote. A leading UTF-8 byte-order mark is
// skipped; CRLF and LF both end a record. Throws ImportError on an unclosed
// quote, text after a closing quote, a NUL byte, or text that is not UTF-8
// (surrogate code points included). Reads a record at a time, so a file of
// any size goes through in little memory.
class CsvReader {
public:
    explicit CsvReader(std::istream& in);
    // The next record; false at the end of the input.
    bool Next(CsvRecord& record);

private:
    bool Fill();  // false at the end of the input
    int Get();
    int Peek();
    std::istream& in_;
    // Read in blocks of 1 MB, left uninitialised: a reader is made per input, and
    // zero-filling the block cost more than parsing a small one.
    static constexpr std::size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool started_ = false;
    int line_ = 1;
};

// Every record of a text at once.
std::vector<CsvRecord> ParseCsv(std::string_view text);
std::string CsvCell(std::string_view value);

// Imports every row of `csvPath` into `table` of the data directory. The rows
// are read, checked and written one at a time in one transaction: a bad row
// (or a row or value the table refuses, such as a duplicate key) throws
// ImportError with its line number and leaves the table as it was. Returns the
// number of rows imported.
int ImportTable(const std::string& directory, const std::string& table, const std::string& csvPath);

// Writes every row of `table` in index order with a header naming all its
// fields, as the table stood at one moment. The file is put in place when
// complete; a target that is a database, a device, a FIFO or a symbolic link
// is refused (tools::OutputRefused). Returns the number of rows written.
int ExportTable(const std::string& directory, const std::string& table, const std::string& csvPath);

}  // namespace norvane::admin
