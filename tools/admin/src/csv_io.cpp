#include "norvane/admin/csv_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "norvane/db/db.h"
#include "norvane/rtl/date.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::admin {

ImportError::ImportError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), line_(line) {}

namespace {

using db::FieldType;

bool ValidUtf8(std::string_view s) {
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::size_t extra;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        if (i + extra >= n && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImportError(0, "cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- cell parsing -------------------------------------------------------

std::optional<std::int64_t> ParseInteger(std::string_view s) {
    std::int64_t v = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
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
    if ((whole.empty() && frac.empty()) || frac.size() > 4 || whole.size() > 14) return std::nullopt;
    auto digits = [](std::string_view d) {
        for (char c : d)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!digits(whole) || !digits(frac) || (dot != std::string_view::npos && frac.empty())) return std::nullopt;
    std::int64_t v = 0;
    for (char c : whole) v = v * 10 + (c - '0');
    std::int64_t f = 0;
    for (std::size_t k = 0; k < 4; ++k) f = f * 10 + (k < frac.size() ? frac[k] - '0' : 0);
    v = v * 10000 + f;
    return negative ? -v : v;
}

std::optional<double> ParseReal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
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
    auto date = ParseIsoDate(s.substr(0, 10));
    if (!date) return std::nullopt;
    if (s.size() == 10) return static_cast<TDateTime>(*date);
    if (s.size() != 19 || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':') return std::nullopt;
    auto h = ParseInteger(s.substr(11, 2)), mi = ParseInteger(s.substr(14, 2)), se = ParseInteger(s.substr(17, 2));
    if (!h || !mi || !se || *h > 23 || *mi > 59 || *se > 59 || *h < 0 || *mi < 0 || *se < 0) return std::nullopt;
    return *date + (*h * 3600 + *mi * 60 + *se) / 86400.0;
}

// A parsed cell, ready to be written into its field.
struct Cell {
    bool null = true;
    db::Value value;
};

Cell ParseCell(const db::FieldDef& f, const std::string& text, int line) {
    Cell c;
    if (text.empty()) {
        if (f.required) throw ImportError(line, "field " + f.name + " is required");
        return c;
    }
    auto bad = [&](const char* what) {
        return ImportError(line, "field " + f.name + ": \"" + text + "\" is not " + what);
    };
    c.null = false;
    switch (f.type) {
        case FieldType::String:
            if (db::Utf8Length(text) > f.size)
                throw ImportError(line, "field " + f.name + ": \"" + text + "\" is longer than " +
                                            std::to_string(f.size) + " characters");
            c.value = text;
            break;
        case FieldType::Memo:
        case FieldType::Unknown:
            c.value = text;
            break;
        case FieldType::Integer:
        case FieldType::AutoInc: {
            auto v = ParseInteger(text);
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
            if (!v) throw bad("an amount (digits, a dot and at most four decimals)");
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

void WriteCell(db::Field& field, FieldType type, const Cell& c) {
    if (c.null) {
        field.Clear();
        return;
    }
    switch (type) {
        case FieldType::Integer:
        case FieldType::AutoInc: field.SetAsInteger(static_cast<std::int32_t>(c.value.asInt())); break;
        case FieldType::Float: field.SetAsFloat(c.value.asReal()); break;
        case FieldType::Money: field.SetAsCurrency(Currency::FromRaw(c.value.asInt())); break;
        case FieldType::Date: field.SetAsDate(static_cast<TDate>(c.value.asInt())); break;
        case FieldType::Timestamp: field.SetAsDateTime(c.value.asReal()); break;
        case FieldType::Boolean: field.SetAsBoolean(c.value.asInt() != 0); break;
        default: field.SetAsString(c.value.asText()); break;
    }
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
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string frac = std::to_string(u % 10000);
    frac.insert(0, 4 - frac.size(), '0');
    while (frac.size() > 2 && frac.back() == '0') frac.pop_back();
    return (negative ? "-" : "") + std::to_string(u / 10000) + "." + frac;
}

std::string RealText(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

std::string FormatCell(const db::Field& f) {
    if (f.IsNull()) return "";
    switch (f.DataType()) {
        case FieldType::Integer:
        case FieldType::AutoInc: return std::to_string(f.AsInteger());
        case FieldType::Float: return RealText(f.AsFloat());
        case FieldType::Money: return AmountText(f.AsCurrency());
        case FieldType::Date: return IsoDate(f.AsDate());
        case FieldType::Timestamp: return IsoTimestamp(f.AsDateTime());
        case FieldType::Boolean: return f.AsBoolean() ? "true" : "false";
        default: return f.AsString();
    }
}

}  // namespace

std::vector<CsvRecord> ParseCsv(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!ValidUtf8(text)) {
        // Name the first line that is not UTF-8.
        int line = 1;
        std::size_t start = 0;
        for (;;) {
            auto nl = text.find('\n', start);
            auto piece = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            if (!ValidUtf8(piece)) throw ImportError(line, "text is not UTF-8");
            if (nl == std::string_view::npos) break;
            start = nl + 1;
            ++line;
        }
        throw ImportError(0, "text is not UTF-8");
    }
    std::vector<CsvRecord> records;
    CsvRecord rec;
    std::string cell;
    int line = 1;
    rec.line = 1;
    bool quoted = false, cellStarted = false, anyInRecord = false;
    auto endCell = [&] {
        rec.cells.push_back(std::move(cell));
        cell.clear();
        cellStarted = false;
    };
    auto endRecord = [&](int nextLine) {
        endCell();
        // A blank line is no record.
        if (!(rec.cells.size() == 1 && rec.cells[0].empty() && !anyInRecord)) records.push_back(std::move(rec));
        rec = CsvRecord{};
        rec.line = nextLine;
        anyInRecord = false;
    };
    int quoteLine = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
            continue;
        }
        switch (c) {
            case '"':
                if (cellStarted && !cell.empty())
                    throw ImportError(line, "a quote inside an unquoted cell");
                quoted = true;
                cellStarted = true;
                anyInRecord = true;
                quoteLine = line;
                break;
            case ',':
                endCell();
                anyInRecord = true;
                break;
            case '\r':
                if (i + 1 < text.size() && text[i + 1] == '\n') break;
                cell += c;
                break;
            case '\n':
                ++line;
                endRecord(line);
                break;
            default:
                cell += c;
                cellStarted = true;
                anyInRecord = true;
        }
    }
    if (quoted) throw ImportError(quoteLine, "a quoted cell is never closed");
    if (anyInRecord || !cell.empty()) endRecord(line + 1);
    return records;
}

std::string CsvCell(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos && !value.empty() && value.front() != ' ' &&
        value.back() != ' ')
        return std::string(value);
    if (value.empty()) return "";
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

int ImportTable(const std::string& directory, const std::string& table, const std::string& csvPath) {
    const auto records = ParseCsv(ReadWholeFile(csvPath));
    if (records.empty()) throw ImportError(0, csvPath + ": no header row");

    db::Database database;
    database.Params().push_back("path=" + directory);
    database.Open();
    const db::TableDef def = database.GetTableDef(table);

    // Header: each name must be a field of the table, once.
    std::vector<int> column;  // field index per CSV column
    for (const auto& name : records[0].cells) {
        int found = -1;
        for (std::size_t k = 0; k < def.fields.size(); ++k)
            if (Lower(def.fields[k].name) == Lower(name)) found = static_cast<int>(k);
        if (found < 0) throw ImportError(1, "\"" + name + "\" is not a field of " + def.name);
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

    // Every row is checked before anything is written.
    std::vector<std::vector<Cell>> rows;
    rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& rec = records[r];
        if (rec.cells.size() != column.size())
            throw ImportError(rec.line, std::to_string(rec.cells.size()) + " cells where the header names " +
                                            std::to_string(column.size()));
        std::vector<Cell> row;
        for (std::size_t c = 0; c < column.size(); ++c)
            row.push_back(ParseCell(def.fields[column[c]], rec.cells[c], rec.line));
        rows.push_back(std::move(row));
    }

    db::Table t("import");
    t.SetDatabaseName(directory);
    t.SetTableName(table);
    t.Open();
    std::vector<db::Field*> fields;
    for (int c : column) fields.push_back(&t.FieldByName(def.fields[c].name));
    db::Database& target = *t.database();
    target.StartTransaction();
    std::size_t r = 0;
    try {
        for (; r < rows.size(); ++r) {
            t.Append();
            for (std::size_t c = 0; c < column.size(); ++c)
                WriteCell(*fields[c], def.fields[column[c]].type, rows[r][c]);
            t.Post();
        }
        target.Commit();
    } catch (const std::exception& e) {
        if (t.State() == db::DataSetState::Insert) t.Cancel();
        if (target.InTransaction()) target.Rollback();
        throw ImportError(records[r + 1].line, e.what());
    }
    t.Close();
    return static_cast<int>(rows.size());
}

int ExportTable(const std::string& directory, const std::string& table, const std::string& csvPath) {
    db::Table t("export");
    t.SetDatabaseName(directory);
    t.SetTableName(table);
    t.Open();
    std::ofstream out(csvPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + csvPath);
    std::string line;
    for (const auto& f : t.Fields()) line += (line.empty() ? "" : ",") + CsvCell(f->FieldName());
    out << line << "\r\n";
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        line.clear();
        bool first = true;
        for (const auto& f : t.Fields()) {
            if (!first) line += ',';
            first = false;
            line += CsvCell(FormatCell(*f));
        }
        out << line << "\r\n";
        ++n;
    }
    t.Close();
    out.close();
    if (!out) throw std::runtime_error("cannot write " + csvPath);
    return n;
}

}  // namespace norvane::admin
