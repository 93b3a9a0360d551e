/*
 * Imports a folder of Paradox .DB files into a data folder or a database on a server. The file
 * names decide whether the source is a company, shared or languages folder, and from that follow
 * the tables to fill and the checks on the target. Each table's fields are matched by name and
 * type before its records are read, then every record is converted and handed to a bulk load. A
 * new folder is built under a working name and renamed when complete, while an existing target is
 * filled in one transaction. A dry run reads and converts the same way but returns before anything
 * is created. Findings that do not stop the import are gathered in a report, which can be
 * formatted as text.
 */
#include "norvane/admin/paradox_import.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "company_logo.h"
#include "norvane/admin/paradox_table.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "norvane/rtl/date.h"
#include "norvane/rtl/regular_file.h"

namespace norvane::admin {

namespace fs = std::filesystem;

namespace {

using db::FieldType;

std::string Lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 are where char is signed.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A .DB file of the source folder and the table of ours it fills.
struct SourceTable {
    std::string path;
    std::string fileName;
    db::TableDef def;
};

// Takes the extension in any letter case, and needs at least one character before it.
std::vector<std::string> DbFiles(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw ParadoxImportError(dir + ": cannot be read");
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 3 && Lower(n.substr(n.size() - 3)) == ".db") out.push_back(n);
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting keeps the import and its report repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string BaseName(const std::string& file) {
    auto dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// ---- values ---------------------------------------------------------------------

// The shortest decimal that gives the double back: plain digits when they fit
// in a few dozen characters, else with an exponent (1e+300), never nothing.
std::string ShortestText(double d) {
    char buf[64];
    // Fixed notation fails when the digits do not fit the buffer, as with 1e+300 and its 301
    // digits; the second call then picks the shorter form.
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// A sign, digits, and a dot with more digits: at least one digit in all.
bool IsDecimalText(std::string_view s) {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    bool digit = false, dot = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !dot)
            dot = true;
        else
            return false;
    }
    // "5." and ".5" pass, while "-" and "." hold no digit and fail.
    return digit;
}

// Ten-thousandths from a decimal text ("-12.34567"), half away from zero.
bool MoneyFromDecimal(std::string_view s, std::int64_t& out) {
    // Works on digits alone, so no binary fraction disturbs the rounding. "-12.34567" gives 12,
    // then 123456 after four decimals; the fifth, 7, rounds it up to 123457, and the sign makes it
    // -123457.
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    if (whole.empty() && frac.empty()) return false;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    // 14 whole digits and 4 decimals make at most 18 digits, which fit a 64-bit integer even after
    // rounding up. Leading zeros are dropped first so that they do not count.
    if (whole.size() > 14) return false;
    std::int64_t v = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    for (std::size_t k = 0; k < 4; ++k) {
        // Missing decimals count as zeros: "1.5" becomes 15000.
        char c = k < frac.size() ? frac[k] : '0';
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (frac.size() > 4) {
        // Digits past the fifth do not change the result but must still be digits.
        for (char c : frac)
            if (c < '0' || c > '9') return false;
        if (frac[4] >= '5') ++v;
    }
    out = negative ? -v : v;
    return true;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char so that both the shift and the mask give an index from 0 to 15.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Whether a value of the file's type can go into our field's type.
bool Fits(ParadoxType from, FieldType to) {
    using P = ParadoxType;
    // ImportTable asks this for each matched field before reading records, so Convert only meets
    // the pairs allowed here. A pair added here needs its branch in Convert too, or it falls into
    // a branch meant for other types.
    switch (to) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown:
            return from == P::Alpha || from == P::Memo || from == P::FmtMemo || from == P::Short || from == P::Long ||
                   from == P::AutoInc || from == P::Number || from == P::Bcd || from == P::Bytes;
        case FieldType::Integer:
            return from == P::Short || from == P::Long || from == P::AutoInc || from == P::Number || from == P::Bcd;
        case FieldType::AutoInc:
            // Narrower than Integer: a Number or Bcd field is not accepted for an AutoInc field.
            return from == P::Short || from == P::Long || from == P::AutoInc;
        case FieldType::Float:
        case FieldType::Money:
            return from == P::Number || from == P::Money || from == P::Short || from == P::Long || from == P::AutoInc ||
                   from == P::Bcd;
        case FieldType::Date:
            return from == P::Date || from == P::Timestamp;
        case FieldType::Timestamp:
            return from == P::Timestamp || from == P::Date;
        case FieldType::Boolean:
            return from == P::Logical;
    }
    return false;
}

// One field of ours filled from one field of the file.
struct Mapping {
    int source = -1;  // field of the file
    int target = -1;  // field of ours
};

// Carries only the field and the reason; ImportTable adds the file and the record.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value for our field, or null. Throws RecordError naming the field.
db::Value Convert(const ParadoxField& pf, const ParadoxValue& v, const db::FieldDef& ours) {
    // A null passes for any type; ImportTable decides whether the field may be empty.
    if (v.null) return {};
    // Does not return, so the code after a call can rely on the condition it tested.
    auto refuse = [&](const std::string& what) { throw RecordError("field " + pf.name + ": " + what); };
    using P = ParadoxType;
    switch (ours.type) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown: {
            std::string text;
            switch (pf.type) {
                case P::Short:
                case P::Long:
                case P::AutoInc:
                    text = std::to_string(v.integer);
                    break;
                case P::Number:
                    text = ShortestText(v.real);
                    break;
                case P::Bytes:
                    text = Hex(v.text);
                    break;
                default:
                    text = v.text;
            }
            // Only String fields have a length to keep here, counted in characters; a Memo takes
            // the text whole.
            if (ours.type == FieldType::String && db::Utf8Length(text) > ours.size)
                refuse(Quoted(text) + " has " + std::to_string(db::Utf8Length(text)) + " characters where " +
                       ours.name + " holds " + std::to_string(ours.size));
            return db::Value(std::move(text));
        }
        case FieldType::Integer:
        case FieldType::AutoInc: {
            std::int64_t n = v.integer;
            if (pf.type == P::Number) {
                // The range is tested before the cast below, because casting a double that the
                // integer cannot hold is undefined. 12.0 passes as 12; 12.5 differs from its floor
                // and is refused.
                if (!std::isfinite(v.real) || v.real != std::floor(v.real) || std::fabs(v.real) > 2147483647.0)
                    refuse(ShortestText(v.real) + " is not a whole number that " + ours.name + " can hold");
                n = static_cast<std::int64_t>(v.real);
            } else if (pf.type == P::Bcd) {
                std::int64_t t = 0;
                // The decimal text is read as ten-thousandths, and a remainder means a fraction:
                // "12.5" gives 125000, which leaves 5000 and is refused, while "12" gives 120000
                // and so 12.
                if (!MoneyFromDecimal(v.text, t) || t % 10000 != 0)
                    refuse(v.text + " is not a whole number that " + ours.name + " can hold");
                n = t / 10000;
            }
            // Catches what the Bcd branch lets through, since that takes up to 14 whole digits.
            if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
                refuse(std::to_string(n) + " is too large for " + ours.name);
            return db::Value(n);
        }
        case FieldType::Float:
            if (pf.type == P::Bcd) {
                double d = 0;
                auto [p, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
                if (ec != std::errc()) refuse(v.text + " is not a number");
                return db::Value(d);
            }
            if (pf.type == P::Number || pf.type == P::Money) {
                if (!std::isfinite(v.real)) refuse("holds no finite number");
                return db::Value(v.real);
            }
            return db::Value(static_cast<double>(v.integer));
        case FieldType::Money: {
            std::int64_t t = 0;
            bool ok = true;
            if (pf.type == P::Bcd)
                ok = MoneyFromDecimal(v.text, t);
            else if (pf.type == P::Number || pf.type == P::Money)
                ok = MoneyFromDouble(v.real, t);
            else
                t = v.integer * 10000;
            // The checks go from the special to the general: a value that is not finite, then a
            // text that is no decimal number, and what is left is reported as too large.
            if (!ok) {
                if (pf.type != P::Bcd && !std::isfinite(v.real)) refuse("holds no finite amount");
                if (pf.type == P::Bcd && !IsDecimalText(v.text))
                    refuse(v.text.empty() ? std::string("holds no amount (its decimal value is empty)")
                                          : "\"" + v.text + "\" is not an amount");
                refuse("the amount " + (pf.type == P::Bcd ? v.text : ShortestText(v.real)) + " is too large");
            }
            return db::Value(t);  // ten-thousandths, written as the money type
        }
        case FieldType::Date:
            if (pf.type == P::Timestamp) {
                // The timestamp is in milliseconds, 86400000 to a day. 129600000 gives 1.5 days,
                // and the half is refused rather than dropped, since a date cannot keep it.
                const double days = v.real / 86400000.0;
                if (days != std::floor(days))
                    refuse("a timestamp with a time of day cannot go into the date " + ours.name);
                return db::Value(static_cast<std::int64_t>(ParadoxDateToTDate(static_cast<std::int64_t>(days))));
            }
            return db::Value(static_cast<std::int64_t>(ParadoxDateToTDate(v.integer)));
        case FieldType::Timestamp:
            // A date alone becomes a whole day number, which is midnight of that day.
            if (pf.type == P::Date) return db::Value(static_cast<double>(ParadoxDateToTDate(v.integer)));
            return db::Value(ParadoxTimestampToTDateTime(v.real));
        case FieldType::Boolean:
            return db::Value(v.integer != 0);
    }
    return {};
}

// A converted value as our field keeps it: amounts as reals, the rest as converted.
void Keep(FieldType type, db::Value& v) {
    // Convert gives an amount as an integer of ten-thousandths, and the row needs it as a real:
    // 123457 becomes 12.3457. This must run once for each converted value, because a second pass
    // would take the real for ten-thousandths.
    if (type == FieldType::Money && !v.isNull()) v = db::Value(Currency::FromRaw(v.asInt()).toDouble());
}

// ---- the source folder ------------------------------------------------------------

data::Place KindOf(const std::vector<std::string>& files) {
    bool company = false, shared = false;
    for (const auto& f : files) {
        if (const auto* t = data::FindTable(f)) {
            company = company || t->place == data::Place::Company;
            shared = shared || t->place == data::Place::Shared;
        }
    }
    if (company) return data::Place::Company;
    if (shared) return data::Place::Shared;
    return data::Place::Languages;
}

const char* KindName(data::Place p) {
    switch (p) {
        case data::Place::Company:
            return "company";
        case data::Place::Shared:
            return "shared";
        case data::Place::Languages:
            return "languages";
    }
    return "";
}

// Pairs each file with the table it fills. Files that do not belong are noted and skipped, but two
// files for one table stop the import, as there is no telling which one counts.
std::vector<SourceTable> PickTables(const std::string& source, data::Place kind, ParadoxImportReport& report) {
    std::vector<SourceTable> out;
    std::vector<std::string> seen;
    for (const auto& file : DbFiles(source)) {
        const std::string path = source + "/" + file;
        db::TableDef def;
        if (kind == data::Place::Languages) {
            // A language table is known by its two key fields.
            auto table = ParadoxTable::Open(path);
            int keys = 0;
            for (const auto& f : table->fields())
                keys += Lower(f.name) == "formname" || Lower(f.name) == "componentname";
            if (keys != 2) {
                report.notes.push_back(file + " is neither a language table nor a table of this system; not imported");
                continue;
            }
            // Language tables are not in the fixed list of tables; the definition is made for the
            // name of the file.
            def = data::LanguageTableDef(BaseName(file));
        } else {
            const auto* t = data::FindTable(file);
            if (!t) {
                report.notes.push_back(file + " is not a table of this system; not imported");
                continue;
            }
            if (t->place != kind) {
                report.notes.push_back(file + " belongs in the " + KindName(t->place) +
                                       " folder; not imported with a " + KindName(kind) + " folder");
                continue;
            }
            def = t->def;
        }
        // Compared by key and not by file name, because a case-sensitive file system can hold
        // Client.DB and client.db side by side.
        const std::string key = data::TableKey(file);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            throw ParadoxImportError(source + ": " + file +
                                     " is there twice under names that differ only in "
                                     "letter case; keep one");
        seen.push_back(key);
        out.push_back({path, file, def});
    }
    // Only a company or shared folder has a fixed set of tables to compare the source with.
    if (kind != data::Place::Languages) {
        for (const auto& t : data::TablesOf(kind)) {
            if (std::find(seen.begin(), seen.end(), data::TableKey(t.name)) == seen.end())
                report.notes.push_back(t.name + " is not in the source; it stays empty");
        }
    }
    return out;
}

// ---- the logo -----------------------------------------------------------------------

struct LogoPlan {
    std::string pointerFile;  // arecfrmI.dat of the source; empty: none
    std::string picture;      // picture to copy beside it; empty: keep the line as it is
    std::string pictureName;
};

// Finds out what to do about the logo without writing anything. A missing or unreadable pointer
// file becomes a note in the report and does not stop the import.
LogoPlan PlanLogo(const std::string& source, ParadoxImportReport& report) {
    LogoPlan plan;
    plan.pointerFile = FindFileNoCase(source, "arecfrmI.dat");
    if (plan.pointerFile.empty()) {
        report.notes.push_back("arecfrmI.dat is not in the source: statements with a logo row will not print");
        return plan;
    }
    RegularFile pointer(plan.pointerFile);
    std::string text;
    if (!pointer.ok() || !pointer.ReadAll(text, 64 * 1024)) {
        report.notes.push_back("arecfrmI.dat " + pointer.problem() + "; not copied");
        // An empty pointerFile tells CopyLogo, and the server branch of ImportParadox, that there
        // is nothing to carry over.
        plan.pointerFile.clear();
        return plan;
    }
    // Only the first line counts; without a newline, find gives npos and the whole text is taken.
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string named = FirstItem(line);
    if (named.empty()) {
        report.notes.push_back("arecfrmI.dat names no picture; copied as it is");
        return plan;
    }
    // The old path (e:\corlab\data1\logo.bmp) means nothing here: the picture
    // is looked for beside the tables, by its name.
    std::string name = named;
    // Both separators are cut at, since a path written on Windows uses backslashes.
    if (auto cut = name.find_last_of("\\/"); cut != std::string::npos) name.erase(0, cut + 1);
    // A path that ends in a separator leaves an empty name, and "." and ".." name folders, so none
    // of them is looked up.
    std::string found = name.empty() || name == "." || name == ".." ? std::string() : FindFileNoCase(source, name);
    if (!found.empty() && !fs::is_regular_file(found)) found.clear();
    if (!found.empty()) {
        plan.picture = found;
        plan.pictureName = fs::path(found).filename().string();
        report.notes.push_back("logo: arecfrmI.dat and its picture " + plan.pictureName + " copied");
        return plan;
    }
    // With forward slashes the path can be tried on this machine. Whether it is found or not,
    // plan.picture stays empty, so the pointer file is copied unchanged.
    std::string local = named;
    std::replace(local.begin(), local.end(), '\\', '/');
    if (fs::exists(local)) {
        report.notes.push_back("logo: arecfrmI.dat copied; its picture stays at " + local);
    } else {
        report.notes.push_back("logo: the picture " + named +
                               " named by arecfrmI.dat is neither beside the tables "
                               "nor on this machine; copy it beside the company's tables and name it in arecfrmI.dat "
                               "before printing statements with the logo");
    }
    return plan;
}

// The files go to `into`, but the path written in the pointer file is that of `finalDir`. For a
// new folder these differ: the working folder is renamed after the copy, and a path to it would
// then lead nowhere.
void CopyLogo(const LogoPlan& plan, const std::string& into, const std::string& finalDir) {
    if (plan.pointerFile.empty()) return;
    const fs::path pointer = fs::path(into) / "arecfrmI.dat";
    if (plan.picture.empty()) {
        fs::copy_file(plan.pointerFile, pointer, fs::copy_options::overwrite_existing);
        return;
    }
    fs::copy_file(plan.picture, fs::path(into) / plan.pictureName, fs::copy_options::overwrite_existing);
    std::ofstream out(pointer, std::ios::binary | std::ios::trunc);
    out << QuotedItem((fs::absolute(finalDir) / plan.pictureName).lexically_normal().string()) << "\r\n";
    // Closing flushes the buffer, so a write that fails only then still shows in the test below.
    out.close();
    if (!out) throw ParadoxImportError("cannot write " + pointer.string());
}

// ---- reading and writing one table ------------------------------------------------------

void StopIfAsked(const ParadoxImportOptions& o) {
    // Stops by throwing, so the rollback and cleanup in ImportParadox run as for a failure.
    if (o.stopAsked && o.stopAsked()) throw ParadoxImportStopped();
}

// Names a record for an error message by its number and, when it is not null, its first field, as
// in "record 12 (Code A7)". The integer is used when the value has no text.
std::string RecordName(const ParadoxTable& t, const std::vector<ParadoxValue>& values) {
    std::string s = "record " + std::to_string(t.recordNumber());
    if (!t.fields().empty() && !values.empty() && !values[0].null) {
        const auto& first = values[0];
        std::string key = first.text.empty() ? std::to_string(first.integer) : first.text;
        s += " (" + t.fields()[0].name + " " + key + ")";
    }
    return s;
}

// Matches the fields first, so a file that does not suit its table is refused before a record is
// read. The records are then converted one by one; in a dry run the same conversions run and only
// the bulk load is missing.
void ImportTable(const SourceTable& st, const ParadoxImportOptions& o, const std::string& directory,
                 TableImportReport& rep) {
    auto table = ParadoxTable::Open(st.path, o.codePage);
    rep.file = st.fileName;
    rep.table = st.def.name;
    rep.codePage = table->codePage();
    const auto& pfields = table->fields();

    std::vector<Mapping> maps;
    for (std::size_t s = 0; s < pfields.size(); ++s) {
        int found = -1;
        // Names are matched without regard to letter case.
        for (std::size_t k = 0; k < st.def.fields.size(); ++k)
            if (Lower(st.def.fields[k].name) == Lower(pfields[s].name)) found = static_cast<int>(k);
        if (found < 0) {
            if (o.strict)
                throw ParadoxImportError(st.path + ": field " + pfields[s].name + " is not a field of our " +
                                         st.def.name + " (without --strict it is left out)");
            // Without strict, a field unknown to us loses its data, so the report lists it.
            rep.leftOut.push_back(pfields[s].name);
            continue;
        }
        const auto& ours = st.def.fields[static_cast<std::size_t>(found)];
        if (!Fits(pfields[s].type, ours.type))
            throw ParadoxImportError(st.path + ": field " + pfields[s].name + " is of type " +
                                     ParadoxTypeName(pfields[s].type) + ", which our field " + ours.name + " of " +
                                     st.def.name + " (" + db::FieldTypeName(ours.type) + ") cannot hold");
        maps.push_back({static_cast<int>(s), found});
    }
    for (std::size_t k = 0; k < st.def.fields.size(); ++k) {
        bool given =
            std::any_of(maps.begin(), maps.end(), [&](const Mapping& m) { return m.target == static_cast<int>(k); });
        // A field of ours that the file lacks stays null, which is only acceptable when it is not
        // required.
        if (!given) {
            if (st.def.fields[k].required)
                throw ParadoxImportError(st.path + ": the required field " + st.def.fields[k].name + " of " +
                                         st.def.name + " is not in the file");
            rep.empty.push_back(st.def.fields[k].name);
        }
    }

    // The rows go to the engine's bulk load: checked as a cursor would check
    // them, written many at a time. A refusal found when a batch is written
    // names the record it concerns, found again by its number.
    std::optional<db::BulkLoad> out;
    // Uses the same session and folder as ImportParadox, which has started its transaction there
    // before calling.
    if (!o.dryRun) out.emplace(db::Session::Default().Resolve(directory), st.def.name);
    std::vector<ParadoxValue> values;
    db::Row row(st.def.fields.size());
    auto refused = [&](const std::exception& e, bool atEnd) {
        std::string which = atEnd ? std::string() : RecordName(*table, values) + ": ";
        // A batch may be refused while a later record is being read. If record 500 is current and
        // the failed tag is 312, the message names record 312. A negative tag means that no record
        // was named, and at the end there is no current record to fall back on.
        if (out && out->FailedTag() >= 0 && (atEnd || out->FailedTag() != table->recordNumber()))
            which = "record " + std::to_string(out->FailedTag()) + ": ";
        return ParadoxImportError(st.path + ": " + which + e.what());
    };
    while (table->Next(values)) {
        ++rep.read;
        try {
            // One row serves all records. It is cleared first, and fields without a mapping stay
            // null.
            for (auto& v : row) v.setNull();
            for (const auto& m : maps) {
                const auto& ours = st.def.fields[static_cast<std::size_t>(m.target)];
                db::Value& v = row[static_cast<std::size_t>(m.target)];
                v = Convert(pfields[static_cast<std::size_t>(m.source)], values[static_cast<std::size_t>(m.source)],
                            ours);
                // Tested on the converted value, before Keep, so a null from the file is refused
                // here with the field's name.
                if (ours.required && v.isNull()) throw RecordError("the required field " + ours.name + " is empty");
                Keep(ours.type, v);
            }
            if (out) {
                // The record number goes along as the tag, which is how `refused` can name the
                // record later.
                out->Add(row, table->recordNumber());
                ++rep.written;
            }
        } catch (const ParadoxError&) {
            throw;
        } catch (const std::exception& e) {
            throw refused(e, false);
        }
        // Outside the try block on purpose: inside it, a stop could be caught and reported as a
        // faulty record.
        StopIfAsked(o);
        if (o.progress && rep.read % 100000 == 0)
            o.progress(st.fileName + ": " + std::to_string(rep.read) + " of " + std::to_string(table->recordCount()) +
                       " records");
    }
    if (out) {
        try {
            // Rows still waiting are written here, so a refusal can come after the last record was
            // read.
            out->Finish();
        } catch (const std::exception& e) {
            throw refused(e, true);
        }
    }
}

// Rows per table of `kind` already in the data folder.
std::vector<std::string> TablesHoldingData(const std::string& directory, const std::vector<SourceTable>& tables,
                                           data::Place kind) {
    std::vector<std::string> names;
    // For languages only the tables about to be filled matter, and other languages may stay. For
    // the other kinds the whole set is checked, because replacing empties the whole set. This
    // choice must match the one in ImportParadox.
    if (kind == data::Place::Languages) {
        for (const auto& t : tables) names.push_back(t.def.name);
    } else {
        for (const auto& t : data::TablesOf(kind)) names.push_back(t.name);
    }
    db::Database database;
    database.Params().push_back("path=" + directory);
    database.Open();
    std::vector<std::string> holding;
    for (const auto& n : names) {
        if (!database.TableExists(n)) continue;
        db::Table t("import-paradox-check");
        t.SetDatabaseName(directory);
        t.SetTableName(n);
        t.Open();
        const int count = t.RecordCount();
        t.Close();
        if (count > 0) holding.push_back(n + " (" + std::to_string(count) + " records)");
    }
    return holding;
}

bool EmptyFolder(const std::string& dir) {
    std::error_code ec;
    // A path that is no folder, or one that cannot be read, counts as not empty, so the caller
    // refuses it.
    return fs::is_directory(dir, ec) && fs::is_empty(dir, ec);
}

void MakeTables(const std::string& directory, data::Place kind, const std::vector<SourceTable>& tables) {
    db::Database database;
    database.Params().push_back("path=" + directory);
    if (kind != data::Place::Languages) {
        data::CreateTables(directory, kind, false);
        return;
    }
    database.Open();
    // A language table that is already there is kept; its rows are dealt with inside the
    // transaction.
    for (const auto& t : tables)
        if (!database.TableExists(t.def.name)) database.CreateTable(t.def);
}

}  // namespace

bool MoneyFromDouble(double value, std::int64_t& tenThousandths) {
    // Below 1e14 the whole part has at most 14 digits, the most MoneyFromDecimal takes.
    // Not-a-number and infinity are refused here as well.
    if (!std::isfinite(value) || std::fabs(value) >= 1e14) return false;
    // Rounds the decimal that the double stands for, not its binary value: 1.00005 may be stored
    // slightly lower, but its text still ends in 5 and gives 10001.
    return MoneyFromDecimal(ShortestText(value), tenThousandths);
}

// Runs in three stages: the source and target are checked, a dry run ends after reading, and
// otherwise the tables are made and filled. Refusals in the first stage leave the target
// untouched.
ParadoxImportReport ImportParadox(const ParadoxImportOptions& o) {
    ParadoxImportReport report;
    std::error_code ec;
    if (!fs::is_directory(o.source, ec)) throw ParadoxImportError(o.source + ": no such folder");
    const std::string source = fs::path(o.source).lexically_normal().string();
    const std::vector<std::string> files = DbFiles(source);
    if (files.empty()) throw ParadoxImportError(source + ": holds no Paradox table (.DB)");
    const data::Place kind = KindOf(files);
    report.kind = KindName(kind);
    const std::vector<SourceTable> tables = PickTables(source, kind, report);
    if (tables.empty()) throw ParadoxImportError(source + ": holds none of this system's tables");
    // A company on a database server is named by a URI: it is filled in one
    // transaction like an existing folder, and keeps its logo with its data.
    const bool server = o.target.find("://") != std::string::npos || o.target.rfind("postgresql:", 0) == 0 ||
                        o.target.rfind("postgres:", 0) == 0;
    LogoPlan logo;
    if (kind == data::Place::Company) logo = PlanLogo(source, report);

    std::string target = server ? o.target : fs::path(o.target).lexically_normal().string();
    while (!server && target.size() > 1 && target.back() == '/') target.pop_back();
    // Compares the folders themselves and not their names, so a link to the source is caught too.
    if (!server && fs::exists(target, ec) && fs::equivalent(target, source, ec))
        throw ParadoxImportError(target + ": the target is the source folder; the source is only read");
    // A schema that holds no company yet is made (a server that cannot be
    // reached then says so), and then filled in one transaction like any
    // other: a schema cannot be built under another name and renamed.
    const bool newSchema = server && !db::Database::IsDataDirectory(target);
    // A server target always counts as existing, which keeps it away from the working folder, the
    // rename and the removal on failure.
    const bool existing = server || db::Database::IsDataDirectory(target);

    if (!existing && fs::exists(target, ec) && !EmptyFolder(target))
        throw ParadoxImportError(target + ": holds files but no data of this system; choose a new or empty folder");
    if (existing && !server) {
        // A company does not go into the shared folder, nor the reverse.
        db::Database database;
        database.Params().push_back("path=" + target);
        database.Open();
        for (const auto& name : database.TableNames()) {
            const auto* t = data::FindTable(name);
            // A table that is not in the fixed list is taken for a language table.
            const data::Place place = t ? t->place : data::Place::Languages;
            if (place != kind)
                throw ParadoxImportError(target + " is a " + KindName(place) + " folder (it holds " + name + "); a " +
                                         KindName(kind) + " folder cannot be imported into it");
        }
    }
    // A schema that is yet to be made has no tables to look into.
    if (existing && !newSchema) {
        const auto holding = TablesHoldingData(target, tables, kind);
        if (!holding.empty() && !o.replace) {
            std::string list;
            for (const auto& h : holding) list += (list.empty() ? "" : ", ") + h;
            throw ParadoxImportError(target + " already holds data (" + list + "); give --replace to replace it");
        }
    }

    if (o.dryRun) {
        for (const auto& t : tables) {
            StopIfAsked(o);
            if (o.progress) o.progress("reading " + t.fileName);
            TableImportReport rep;
            // The directory can stay empty, since a dry run opens no bulk load.
            ImportTable(t, o, {}, rep);
            report.tables.push_back(std::move(rep));
        }
        return report;
    }

    // A new folder is built beside the target and takes its name only when
    // complete; an existing one is filled in one transaction.
    const std::string work = existing ? target
                                      : (fs::path(target).parent_path() / ("." + fs::path(target).filename().string() +
                                                                           ".importing-" + std::to_string(::getpid())))
                                            .string();
    auto discardWork = [&] {
        // The session's databases are let go before the folder is removed. An existing target is
        // left in place, and the error code keeps a failed removal from throwing over the first
        // error.
        db::Session::Default().DropTemporaryDatabases();
        if (!existing) fs::remove_all(work, ec);
    };
    try {
        if (!existing) {
            if (!fs::exists(fs::path(work).parent_path(), ec)) fs::create_directories(fs::path(work).parent_path());
            // Clears what an earlier run with the same process number may have left.
            fs::remove_all(work, ec);
            db::Database::CreateDataDirectory(work, true);
        }
        if (newSchema) db::Database::CreateDataDirectory(target);
        // The tables must exist before ImportTable opens its bulk load on them.
        MakeTables(work, kind, tables);
        db::Database& database = db::Session::Default().Resolve(work);
        database.StartTransaction();
        try {
            // Emptying comes after StartTransaction, so the old rows go in the same transaction
            // that brings the new ones.
            if (existing && o.replace) {
                if (kind == data::Place::Languages) {
                    for (const auto& t : tables) database.EmptyTable(t.def.name);
                } else {
                    for (const auto& t : data::TablesOf(kind)) database.EmptyTable(t.name);
                }
            }
            for (const auto& t : tables) {
                StopIfAsked(o);
                if (o.progress) o.progress("importing " + t.fileName);
                TableImportReport rep;
                ImportTable(t, o, work, rep);
                report.tables.push_back(std::move(rep));
            }
            // The logo before the commit: a copy that fails leaves the data as it was.
            if (kind == data::Place::Company && !server) CopyLogo(logo, work, target);
            // On a server the logo is read from the source and stored with the company's data, so
            // no pointer file or picture is copied. When no logo can be read, the import goes on
            // without one.
            if (kind == data::Place::Company && server && !logo.pointerFile.empty()) {
                if (auto carried = ReadCompanyLogo(source)) PutCompanyLogo(target, *carried);
            }
            // The last point at which an existing target can still be left as it was.
            StopIfAsked(o);
            database.Commit();
        } catch (...) {
            // The transaction may already have ended when the exception arrives, so it is asked
            // first.
            if (database.InTransaction()) database.Rollback();
            throw;
        }
        // The session is done with the working folder before its name changes.
        db::Session::Default().DropTemporaryDatabases();
        if (!existing) {
            // The commit only concerned the working folder, so a stop can still discard everything
            // here.
            StopIfAsked(o);
            // rename() takes the place of an empty folder too.
            fs::rename(work, target);
        }
    } catch (...) {
        discardWork();
        throw;
    }
    return report;
}

// The caller must pass the same dryRun as the import had, since the report itself does not record
// it.
std::string FormatImportReport(const ParadoxImportReport& report, bool dryRun) {
    std::ostringstream out;
    out << (dryRun ? "Dry run of a " : "Import of a ") << report.kind << " folder";
    out << (dryRun ? "; nothing was written\n" : "\n");
    for (const auto& t : report.tables) {
        out << t.file << " -> " << t.table << ": " << t.read << " records read, ";
        // Nothing is counted as written in a dry run, so the number read stands in for it.
        if (dryRun)
            out << t.read << " would be written";
        else
            out << t.written << " written";
        out << " (code page " << t.codePage << ")\n";
        auto list = [&](const char* what, const std::vector<std::string>& names) {
            // A table with nothing left out or left empty gets no line for it.
            if (names.empty()) return;
            out << "  " << what << ":";
            for (std::size_t i = 0; i < names.size(); ++i) out << (i ? ", " : " ") << names[i];
            out << "\n";
        };
        list("left out, not fields of ours", t.leftOut);
        list("left empty, not in the file", t.empty);
    }
    for (const auto& n : report.notes) out << n << "\n";
    return out.str();
}

}  // namespace norvane::admin
