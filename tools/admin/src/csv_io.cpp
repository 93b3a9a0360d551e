/*
 * Moves the rows of a table in from CSV and out to it. On import, CsvReader cuts the stream into
 * records, the header ties each column to a field, ParseCell turns each text into a typed value,
 * and a bulk load writes the rows inside one transaction. On export, FormatCell gives the text of
 * each field and WriteCsvCell quotes it where needed, into a pending file that is put in place
 * only once it is complete. The reader's methods share one block buffer and its position: whatever
 * calls Fill, Get or Peek may replace the block, so pointers into it do not outlive such a call.
 */
#include "norvane/admin/csv_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "norvane/db/db.h"
#include "norvane/rtl/date.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/tools/output_file.h"

namespace norvane::admin {

// A line of 0 stands for the file as a whole, and the message then carries no line prefix.
ImportError::ImportError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), line_(line) {}

namespace {

using db::FieldType;

// UTF-8 as a text field may hold it: no overlong forms, no surrogate code
// points (U+D800..U+DFFF), nothing beyond U+10FFFF.
bool ValidUtf8(std::string_view s) {
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::size_t extra;
        // Only the second byte ever needs a narrower range; later ones are always 80..BF. ED A0 80
        // would decode to U+D800, so after ED the upper bound drops to 9F. E0 and F0 raise the
        // lower bound against overlong forms, and F4 stops at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return false;
        // A sequence cut off by the end of the text is refused before its bytes are read: with n =
        // 2, i = 0 and extra = 2, index 2 would lie outside.
        if (i + extra >= n && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += extra + 1;
    }
    return true;
}

// A cell as an error message shows it: at most 60 characters, so that a huge
// cell never floods the screen or the log.
std::string Shown(const std::string& text) {
    // Characters are counted by lead bytes, each taken together with its continuation bytes, so
    // the cut never falls inside a UTF-8 sequence. A text of exactly 60 characters is shown whole.
    constexpr std::size_t kShown = 60;
    std::size_t chars = 0, i = 0;
    for (; i < text.size() && chars < kShown; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    if (i >= text.size()) return "\"" + text + "\"";
    return "\"" + text.substr(0, i) + "\" (cut; " + std::to_string(text.size()) + " bytes in all)";
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- cell parsing -------------------------------------------------------

std::optional<std::int64_t> ParseInteger(std::string_view s) {
    std::int64_t v = 0;
    // from_chars takes a minus sign but no plus, so a plus is dropped first. A lone plus leaves
    // nothing and is refused below.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed: 12x stops at the x and fails. A number too large for 64
    // bits fails through ec.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// An amount with a dot and at most four decimals, as ten-thousandths.
std::optional<std::int64_t> ParseAmount(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    auto dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    // A lone sign has neither part and is refused. More than four decimals are refused rather than
    // rounded, even if the extra ones are zeros.
    if ((whole.empty() && frac.empty()) || frac.size() > 4) return std::nullopt;
    auto digits = [](std::string_view d) {
        for (char c : d)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // A dot needs a digit after it but none before: .5 is taken, 5. is not.
    if (!digits(whole) || !digits(frac) || (dot != std::string_view::npos && frac.empty())) return std::nullopt;
    // Amounts are exact to 15 significant digits; more would be rounded.
    std::string all = std::string(whole) + std::string(frac);
    const auto first = all.find_first_not_of('0');
    const auto last = all.find_last_not_of('0');
    // Zeros at either end do not count as significant: 0012.50 has the three digits 125.
    if (first != std::string::npos && last - first + 1 > 15) return std::nullopt;
    // The digit count above ignores trailing zeros, so a 1 with twenty zeros would pass it and
    // overflow below. At most 14 digits after leading zeros may stand before the dot, which keeps
    // the scaled value under 10^18, within 64 bits.
    if (whole.size() > 14 && whole.find_first_not_of('0') < whole.size() - 14) return std::nullopt;
    std::int64_t v = 0;
    for (char c : whole) v = v * 10 + (c - '0');
    std::int64_t f = 0;
    // Missing decimals count as zeros: for 12.5 the loop gives f = 5000, and the result is 12 *
    // 10000 + 5000 = 125000.
    for (std::size_t k = 0; k < 4; ++k) f = f * 10 + (k < frac.size() ? frac[k] - '0' : 0);
    v = v * 10000 + f;
    return negative ? -v : v;
}

std::optional<double> ParseReal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads inf and nan, which the isfinite test refuses.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<TDate> ParseIsoDate(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    auto y = ParseInteger(s.substr(0, 4)), m = ParseInteger(s.substr(5, 2)), d = ParseInteger(s.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    return EncodeDate(static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d));
}

std::optional<TDateTime> ParseIsoTimestamp(std::string_view s) {
    // A text shorter than ten characters fails in ParseIsoDate, so the indexing below is reached
    // only with a full date in front.
    auto date = ParseIsoDate(s.substr(0, 10));
    if (!date) return std::nullopt;
    // A date alone means midnight of that day.
    if (s.size() == 10) return static_cast<TDateTime>(*date);
    if (s.size() != 19 || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':') return std::nullopt;
    auto h = ParseInteger(s.substr(11, 2)), mi = ParseInteger(s.substr(14, 2)), se = ParseInteger(s.substr(17, 2));
    // ParseInteger takes a sign, so -1 fits in two characters and the lower bounds are needed as
    // well.
    if (!h || !mi || !se || *h > 23 || *mi > 59 || *se > 59 || *h < 0 || *mi < 0 || *se < 0) return std::nullopt;
    // The time is a fraction of a day: 06:00:00 is 21600 seconds, which adds 0.25.
    return *date + (*h * 3600 + *mi * 60 + *se) / 86400.0;
}

// A parsed cell, ready to be written into its field.
struct Cell {
    // Null until a text is parsed; ImportTable then leaves the field's null in the row alone.
    bool null = true;
    db::Value value;
};

// Text cells are moved into the value (the record is refilled for the next
// row anyway): a huge cell is held once, not twice.
Cell ParseCell(const db::FieldDef& f, std::string& text, int line) {
    Cell c;
    // Quoted and unquoted empty cells look the same by now, so both are null, and a required field
    // refuses both.
    if (text.empty()) {
        if (f.required) throw ImportError(line, "field " + f.name + " is required");
        return c;
    }
    auto bad = [&](const char* what) {
        return ImportError(line, "field " + f.name + ": " + Shown(text) + " is not " + what);
    };
    c.null = false;
    switch (f.type) {
        case FieldType::String:
            if (db::Utf8Length(text) > f.size)
                throw ImportError(line, "field " + f.name + ": " + Shown(text) + " is longer than " +
                                            std::to_string(f.size) + " characters");
            // Moved only after the length check, because the error message still needs the text.
            c.value = std::move(text);
            break;
        case FieldType::Memo:
        case FieldType::Unknown:
            c.value = std::move(text);
            break;
        case FieldType::Integer:
        case FieldType::AutoInc: {
            auto v = ParseInteger(text);
            // Parsed as 64 bits, then held to the 32-bit range, so 3000000000 is refused here
            // instead of being cut.
            if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
                throw bad("a whole number");
            c.value = *v;
            break;
        }
        case FieldType::Float: {
            auto v = ParseReal(text);
            if (!v) throw bad("a number (use a dot for decimals)");
            c.value = *v;
            break;
        }
        case FieldType::Money: {
            auto v = ParseAmount(text);
            if (!v) throw bad("an amount (digits, a dot and at most four decimals; at most 15 significant digits)");
            // Still a count of ten-thousandths at this point; ImportTable turns it into the amount
            // the field keeps.
            c.value = *v;
            break;
        }
        case FieldType::Date: {
            auto v = ParseIsoDate(text);
            if (!v) throw bad("a date (YYYY-MM-DD)");
            c.value = static_cast<std::int64_t>(*v);
            break;
        }
        case FieldType::Timestamp: {
            auto v = ParseIsoTimestamp(text);
            if (!v) throw bad("a timestamp (YYYY-MM-DD HH:MM:SS)");
            c.value = *v;
            break;
        }
        case FieldType::Boolean: {
            auto l = Lower(text);
            if (l != "true" && l != "false") throw bad("true or false");
            c.value = l == "true";
            break;
        }
    }
    return c;
}

// ---- cell formatting ----------------------------------------------------

std::string TwoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string IsoDate(TDate d) {
    auto c = DecodeDate(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

std::string IsoTimestamp(TDateTime t) {
    auto day = static_cast<TDate>(std::floor(t));
    auto secs = static_cast<long>(std::llround((t - day) * 86400.0));
    // Rounding to whole seconds can reach the next midnight: 10.999999 gives 86399.91, rounded to
    // 86400, which must become day 11 at 00:00:00 and not 24:00:00 of day 10.
    if (secs >= 86400) {
        ++day;
        secs -= 86400;
    }
    return IsoDate(day) + " " + TwoDigits(static_cast<int>(secs / 3600)) + ":" +
           TwoDigits(static_cast<int>(secs / 60 % 60)) + ":" + TwoDigits(static_cast<int>(secs % 60));
}

std::string AmountText(Currency c) {
    std::int64_t raw = c.raw();
    bool negative = raw < 0;
    // The magnitude is taken in unsigned arithmetic, because negating the smallest 64-bit value as
    // a signed number would overflow.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string frac = std::to_string(u % 10000);
    // Padding puts the decimals in their places: raw 5 gives 0005 and the text 0.0005. The loop
    // below then drops trailing zeros down to two decimals, so -125000 becomes -12.50.
    frac.insert(0, 4 - frac.size(), '0');
    while (frac.size() > 2 && frac.back() == '0') frac.pop_back();
    return (negative ? "-" : "") + std::to_string(u / 10000) + "." + frac;
}

std::string RealText(double v) {
    char buf[64];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double, so ParseReal restores the value exactly. It also ignores the locale: the decimal
    // sign is always a dot.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// The counterpart of ParseCell: dates, amounts, numbers and booleans are written in the forms that
// it accepts.
std::string FormatCell(const db::Field& f) {
    if (f.IsNull()) return "";
    switch (f.DataType()) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            return std::to_string(f.AsInteger());
        case FieldType::Float:
            return RealText(f.AsFloat());
        case FieldType::Money:
            return AmountText(f.AsCurrency());
        case FieldType::Date:
            return IsoDate(f.AsDate());
        case FieldType::Timestamp:
            return IsoTimestamp(f.AsDateTime());
        case FieldType::Boolean:
            return f.AsBoolean() ? "true" : "false";
        default:
            return f.AsString();
    }
}

}  // namespace

// The block starts uninitialized; only the bytes below end_, which Fill has read, may be looked
// at.
CsvReader::CsvReader(std::istream& in) : in_(in), buffer_(std::make_unique_for_overwrite<char[]>(kBlock)) {}

// True means that at least one unread byte stands at pos_. A new block is read only when the old
// one is used up, and it overwrites the old one.
bool CsvReader::Fill() {
    if (pos_ < end_) return true;
    if (!in_) return false;
    in_.read(buffer_.get(), static_cast<std::streamsize>(kBlock));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count.
    // Only the next call, with these used up, stops at the state test above.
    end_ = static_cast<std::size_t>(in_.gcount());
    pos_ = 0;
    if (end_ == 0) return false;
    if (!started_) {
        started_ = true;
        // A UTF-8 byte order mark is skipped at the very start only; left in, it would become part
        // of the first header name.
        if (end_ >= 3 && std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
        // A file holding nothing but the mark must go on to the end-of-file answer, not report a
        // byte that is not there.
        if (pos_ == end_) return Fill();
    }
    return true;
}

int CsvReader::Get() { return Fill() ? static_cast<unsigned char>(buffer_[pos_++]) : -1; }

// Looks at the next byte without taking it, but may load a new block to do so.
int CsvReader::Peek() { return Fill() ? static_cast<unsigned char>(buffer_[pos_]) : -1; }

// Reads one record, which may span several lines through quoted cells; false means the end of the
// input. The loop is in one of three states: inside quotes, just after a closing quote, or in
// plain text. It fetches its buffer pointers anew on each turn, since the calls it makes can
// refill the block.
bool CsvReader::Next(CsvRecord& record) {
    record.cells.clear();
    record.line = line_;
    std::string cell;
    // any remembers that the line held something even if the cell is still empty, so that a line
    // of just two quotes is a record with one empty cell and not a blank line.
    bool quoted = false, afterQuote = false, any = false;
    // Kept apart from the record's line, so that an unclosed quote is reported where it was opened
    // and not where the file ended.
    int quoteLine = 0;
    auto endCell = [&] {
        // Checked on the finished cell, because a UTF-8 sequence may be split between two blocks.
        if (cell.find('\0') != std::string::npos) throw ImportError(record.line, "a cell holds a NUL byte (code 0)");
        if (!ValidUtf8(cell)) throw ImportError(record.line, "text is not UTF-8 (or holds a surrogate code point)");
        record.cells.push_back(std::move(cell));
        cell.clear();
        afterQuote = false;
    };
    for (;;) {
        if (!Fill()) {
            if (quoted) throw ImportError(quoteLine, "a quoted cell is never closed");
            // After a final line break nothing is pending and the reading ends. A last line
            // without a break still gives its record, and one ending in a comma gets its empty
            // last cell.
            if (!any && cell.empty() && record.cells.empty()) return false;
            endCell();
            return true;
        }
        // Plain text is taken a run at a time from the read block: a cell of a
        // gigabyte grows in large appends, not a byte at a time.
        const char* from = buffer_.get() + pos_;
        const char* end = buffer_.get() + end_;
        if (quoted) {
            const auto* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
            const char* stop = quote ? quote : end;
            // Line breaks inside quotes belong to the cell but still advance the count, so that
            // later errors name the right line of the file.
            line_ += static_cast<int>(std::count(from, stop, '\n'));
            cell.append(from, stop);
            pos_ += static_cast<std::size_t>(stop - from);
            // No quote in the rest of this block: the cell goes on in the next one.
            if (!quote) continue;
            ++pos_;
            // A doubled quote may straddle two blocks, so the second one is looked for through
            // Peek and not in the buffer directly.
            if (Peek() == '"') {
                ++pos_;
                cell += '"';
            } else {
                quoted = false;
                afterQuote = true;
            }
            continue;
        }
        if (!afterQuote) {
            const char* stop = from;
            while (stop < end && *stop != '"' && *stop != ',' && *stop != '\r' && *stop != '\n') ++stop;
            if (stop != from) {
                cell.append(from, stop);
                pos_ += static_cast<std::size_t>(stop - from);
                any = true;
                continue;
            }
        }
        const int c = Get();
        // Only a comma, a line end or the end of the file may follow a closing quote; even a blank
        // is refused.
        if (afterQuote && c != ',' && c != '\n' && !(c == '\r' && Peek() == '\n'))
            throw ImportError(record.line, "text after the closing quote of the cell " + Shown(cell));
        switch (c) {
            case '"':
                // A quote opens a cell only as its first character, so ab"c is an error.
                if (!cell.empty()) throw ImportError(record.line, "a quote inside an unquoted cell");
                quoted = any = true;
                quoteLine = line_;
                break;
            case ',':
                endCell();
                // Marks the line as not blank; the cell after this comma counts even if nothing
                // follows, so a single comma makes two empty cells.
                any = true;
                break;
            case '\r':
                // The CR of a CR LF pair is dropped and the LF ends the record on the next turn. A
                // CR on its own is text.
                if (Peek() == '\n') break;
                cell += '\r';
                any = true;
                break;
            case '\n':
                ++line_;
                if (!any && cell.empty() && record.cells.empty()) {
                    record.line = line_;  // a blank line is no record
                    break;
                }
                endCell();
                return true;
        }
    }
}

std::vector<CsvRecord> ParseCsv(std::string_view text) {
    std::istringstream in{std::string(text)};
    CsvReader reader(in);
    std::vector<CsvRecord> records;
    // The record is moved out on each turn and can be used again, because Next clears its cells
    // before filling them.
    for (CsvRecord r; reader.Next(r);) records.push_back(std::move(r));
    return records;
}

namespace {

// Blanks at the ends are quoted because some CSV readers trim them; CsvReader keeps them either
// way.
bool NeedsQuotes(std::string_view value) {
    return !value.empty() &&
           (value.find_first_of(",\"\r\n") != std::string_view::npos || value.front() == ' ' || value.back() == ' ');
}

// The cell as CsvCell writes it, straight into the stream a run at a time, so
// that a huge cell is never copied once more on its way out.
void WriteCsvCell(std::ostream& out, std::string_view value) {
    if (!NeedsQuotes(value)) {
        out << value;
        return;
    }
    out << '"';
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t quote = value.find('"', at);
        if (quote == std::string_view::npos) {
            out << value.substr(at);
            break;
        }
        // Each piece runs through its quote, and a second quote follows it: a"b goes out as
        // "a""b".
        out << value.substr(at, quote + 1 - at) << '"';
        at = quote + 1;
    }
    out << '"';
}

}  // namespace

std::string CsvCell(std::string_view value) {
    std::ostringstream out;
    WriteCsvCell(out, value);
    return std::move(out).str();
}

int ImportTable(const std::string& directory, const std::string& table, const std::string& csvPath) {
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) throw ImportError(0, "cannot read " + csvPath);
    CsvReader reader(in);
    CsvRecord header;
    // Blank lines are no records, so a file of nothing but those also ends here.
    if (!reader.Next(header)) throw ImportError(0, csvPath + ": no header row");

    // The database the program's cursors use for this location: one connection.
    db::Database& database = db::Session::Default().Resolve(directory);
    database.Open();
    const db::TableDef def = database.GetTableDef(table);

    // Header: each name must be a field of the table, once.
    std::vector<int> column;  // field index per CSV column
    // Names match without regard to case, and the columns may come in any order; column keeps the
    // field index for each of them.
    for (const auto& name : header.cells) {
        int found = -1;
        for (std::size_t k = 0; k < def.fields.size(); ++k)
            if (Lower(def.fields[k].name) == Lower(name)) found = static_cast<int>(k);
        if (found < 0) throw ImportError(1, Shown(name) + " is not a field of " + def.name);
        // Two columns for one field would overwrite each other in the row, the later one winning
        // unnoticed.
        for (int c : column)
            if (c == found) throw ImportError(1, "field " + name + " is named twice");
        column.push_back(found);
    }
    // Required fields the file does not give cannot be filled.
    for (std::size_t k = 0; k < def.fields.size(); ++k) {
        bool given = false;
        for (int c : column) given = given || c == static_cast<int>(k);
        if (def.fields[k].required && !given)
            throw ImportError(1, "the required field " + def.fields[k].name + " is missing from the header");
    }

    // Rows are checked and written one at a time, all in one transaction: the
    // file is never held in memory, and a bad row anywhere leaves the table as
    // it was. The engine's bulk load writes them (on a server in batches),
    // with the checks a cursor makes.
    database.StartTransaction();
    // line tells the handlers below where a failure belongs: the row being worked on, or 0 for the
    // file as a whole.
    int line = 0, count = 0;
    std::optional<db::BulkLoad> load;
    try {
        // Made inside the try, so that a failure here also rolls the transaction back.
        load.emplace(database, table);
        CsvRecord rec;
        db::Row row(def.fields.size());
        while (reader.Next(rec)) {
            line = rec.line;
            // A short or long row is refused outright: with a cell missing or added, values could
            // land in the wrong fields.
            if (rec.cells.size() != column.size())
                throw ImportError(line, std::to_string(rec.cells.size()) + " cells where the header names " +
                                            std::to_string(column.size()));
            // One row serves the whole file, so it is cleared each time; otherwise an empty cell
            // would keep the value of the row before.
            for (auto& v : row) v.setNull();
            for (std::size_t c = 0; c < column.size(); ++c) {
                const db::FieldDef& f = def.fields[static_cast<std::size_t>(column[c])];
                Cell cell = ParseCell(f, rec.cells[c], line);
                if (cell.null) continue;
                db::Value& v = row[static_cast<std::size_t>(column[c])];
                v = std::move(cell.value);
                // Amounts are kept as the field keeps them.
                if (f.type == FieldType::Money) v = db::Value(Currency::FromRaw(v.asInt()).toDouble());
            }
            // The line goes along as the row's tag, which FailedTag gives back if the row is
            // refused later.
            load->Add(row, line);
            ++count;
        }
        line = 0;  // what follows concerns the whole file
        // Rows may still be waiting in a batch, so Finish must succeed before the commit.
        load->Finish();
        load.reset();
        database.Commit();
    } catch (const ImportError&) {
        // These errors already name their line, so they are passed on unchanged after the
        // rollback.
        if (database.InTransaction()) database.Rollback();
        throw;
    } catch (const std::exception& e) {
        // Rows are written in batches: the one at fault can be an earlier one.
        if (load && load->FailedTag() >= 0) line = static_cast<int>(load->FailedTag());
        load.reset();
        if (database.InTransaction()) database.Rollback();
        // Still 0 only if no row had been read yet, or if the failure came after the last one and
        // no tag names a row.
        if (line == 0) throw ImportError(0, std::string("the rows could not be saved: ") + e.what());
        throw ImportError(line, e.what());
    }
    return count;
}

int ExportTable(const std::string& directory, const std::string& table, const std::string& csvPath) {
    // Every row as it stood when the export began, even while others post.
    db::Database& source = db::Session::Default().Resolve(directory);
    // Read once from end to end: nothing gained from pages kept at hand.
    source.SetReadPattern(db::ReadPattern::OnceThrough);
    // These guards undo their settings on every way out, in reverse order: the snapshot ends
    // before the read pattern goes back to Mixed.
    struct MixedAgain {
        db::Database& d;
        ~MixedAgain() {
            try {
                d.SetReadPattern(db::ReadPattern::Mixed);
            } catch (...) {}
        }
    } mixedAgain{source};
    source.BeginReadSnapshot();
    // Set up only after BeginReadSnapshot has returned, so that an end is never called without its
    // beginning.
    struct EndSnapshot {
        db::Database& d;
        ~EndSnapshot() { d.EndReadSnapshot(); }
    } endSnapshot{source};
    db::Table t("export");
    t.SetDatabaseName(directory);
    t.SetTableName(table);
    t.Open();
    tools::CheckOutputTarget(csvPath);
    tools::PendingOutput pending(csvPath);
    // Binary mode keeps each CR LF as written; text mode on Windows would add another CR.
    std::ofstream out(pending.path(), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + csvPath);
    bool first = true;
    for (const auto& f : t.Fields()) {
        if (!first) out << ',';
        first = false;
        // Field names are quoted by the same rule as cells, so a name with a comma in it reads
        // back whole.
        WriteCsvCell(out, f->FieldName());
    }
    out << "\r\n";
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        first = true;
        for (const auto& f : t.Fields()) {
            if (!first) out << ',';
            first = false;
            WriteCsvCell(out, FormatCell(*f));
        }
        out << "\r\n";
        ++n;
    }
    t.Close();
    // Closed before the test, because buffered bytes may fail to reach the disk only now. The
    // output is put in place only after that test has passed.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + csvPath + " (disk full?)");
    pending.PutInPlace();
    return n;
}

}  // namespace norvane::admin
