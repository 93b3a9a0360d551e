/*
 * Keeps company data in one schema of a PostgreSQL server and gives cursors their reads and locks
 * there. A location is split into the address libpq gets and the schema. PgConnection opens it,
 * and row and table writes pass through write, which wraps them in a savepoint, a transaction of
 * their own or nothing. Table definitions live in catalogue tables that must exist before a table
 * can be found or stored. PgQueries turns a cursor's place in key order into SQL and decodes the
 * binary rows, PgLocks takes advisory locks, and idle connections wait in a small pool.
 */
#include "pg_connection.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cursor_impl.h"
#include "norvane/db/errors.h"
#include "norvane/db/session.h"

namespace norvane::db {

namespace {

// Day numbers count from 1899-12-30; the server's binary dates from 2000-01-01.
constexpr std::int64_t kServerEpochDay = 36526;
// 1970-01-01 as a day number. CivilFromDays counts from that day, so DateText and TimestampText
// subtract this first.
constexpr std::int64_t kUnixEpochDay = 25569;
constexpr double kMicrosPerDay = 86400e6;

// Turns days since 1970-01-01 into a calendar date with integer arithmetic only. Years are taken
// to begin on 1 March, which puts the leap day at the end of a year, and are counted in eras of
// 400 years or 146097 days. Day 0 becomes 719468, that is era 4, year 369 of it and day 306, which
// comes out as 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to make the era round
    // down; doe then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began before them, so the calendar
    // year is one higher.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string DateText(std::int64_t day) {
    int y;
    unsigned m, d;
    CivilFromDays(day - kUnixEpochDay, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    return buf;
}

std::string TimestampText(double v) {
    // Rounding to whole microseconds comes first, so a fraction just short of midnight carries
    // into the next day instead of printing 24 hours or 60 seconds.
    std::int64_t us = std::llround((v - static_cast<double>(kUnixEpochDay)) * kMicrosPerDay);
    std::int64_t perDay = static_cast<std::int64_t>(kMicrosPerDay);
    // Rounds down for times before 1970 as well: -1 microsecond gives day -1 and a rest of
    // 23:59:59.999999, so the rest is not negative.
    std::int64_t day = us >= 0 ? us / perDay : -((-us + perDay - 1) / perDay);
    std::int64_t rest = us - day * perDay;
    int y;
    unsigned m, d;
    CivilFromDays(day, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%06" PRId64, y, m, d,
                  rest / 3600000000, rest / 60000000 % 60, rest / 1000000 % 60, rest % 1000000);
    return buf;
}

// Binary results arrive in network byte order. memcpy is used because a field's address in the
// result need not be aligned for an integer.
std::uint32_t Be32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}
std::uint64_t Be64(const char* p) { return static_cast<std::uint64_t>(Be32(p)) << 32 | Be32(p + 4); }
std::int16_t Be16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<std::int16_t>(ntohs(v));
}

// The lock keys of PgLocks are built from this hash of the schema name. Programs sharing a schema
// must compute the same number, so changing the function would let old and new programs miss each
// other's locks.
std::uint32_t Fnv1a(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Text columns are given the "C" collation, so the server orders them by their bytes and not by a
// language's rules. ServerTypeName relies on the names here being those the server reports for the
// types it does not treat itself.
const char* PgType(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            return "integer";
        case FieldType::Float:
            return "double precision";
        case FieldType::Money:
            return "numeric(19,4)";
        case FieldType::Date:
            return "date";
        case FieldType::Timestamp:
            return "timestamp";
        case FieldType::Boolean:
            return "boolean";
        case FieldType::Memo:
            return "text COLLATE \"C\"";
        default:
            return nullptr;  // String: varchar(n)
    }
}

std::string ColumnSql(const FieldDef& f) {
    if (const char* t = PgType(f)) return Quote(f.name) + " " + t;
    return Quote(f.name) + " varchar(" + std::to_string(f.size) + ") COLLATE \"C\"";
}

// The expression a key column has both in its index and in queries. The two must be the same, or
// the server cannot use the index for the search and the order.
std::string KeyExpr(const std::string& field, bool caseInsensitive) {
    return caseInsensitive ? "lower(" + Quote(field) + ")" : Quote(field);
}

std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands: "a%20b" gives "a
        // b", while "50%" stays "50%".
        if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += s[i];
    }
    return out;
}

}  // namespace

// Gives a value as the text of a query parameter, with nullopt standing for SQL NULL. A value that
// already holds text is passed on unchanged for the server to read as the column's type, so bad
// text is refused there and not here.
PgParam PgText(const Value& v, FieldType t) {
    if (v.isNull()) return std::nullopt;
    char buf[40];
    switch (t) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            if (v.isReal()) return std::to_string(std::llround(v.asReal()));
            if (v.isText()) return *v.textIf();
            return std::to_string(v.asInt());
        case FieldType::Float:
        case FieldType::Money:
            if (v.isText()) return *v.textIf();
            // Seventeen significant digits carry a double to the server without loss; a
            // numeric(19,4) column then rounds it to four decimals.
            std::snprintf(buf, sizeof buf, "%.17g", v.asReal());
            return std::string(buf);
        case FieldType::Date:
            if (v.isText()) return *v.textIf();
            // A real value loses its time of day by rounding down, so 45000.75 is stored as day
            // 45000.
            return DateText(v.isReal() ? static_cast<std::int64_t>(std::floor(v.asReal())) : v.asInt());
        case FieldType::Timestamp:
            if (v.isText()) return *v.textIf();
            return TimestampText(v.asReal());
        case FieldType::Boolean:
            if (v.isText()) return *v.textIf();
            return std::string(v.asInt() != 0 ? "t" : "f");
        default:
            return v.asText();
    }
}

// Decodes one non-null field of a result asked for in binary form; the caller deals with nulls
// beforehand. The type must be the column's own, since the fixed-size types read their bytes
// without looking at len.
void PgColumnInto(const char* p, int len, FieldType t, Value& v) {
    switch (t) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            v.setInt(static_cast<std::int32_t>(Be32(p)));
            return;
        case FieldType::Boolean:
            v.setInt(len > 0 && p[0] ? 1 : 0);
            return;
        case FieldType::Float: {
            std::uint64_t bits = Be64(p);
            double d;
            std::memcpy(&d, &bits, 8);
            v.setReal(d);
            return;
        }
        case FieldType::Date:
            // The server sends days from 2000-01-01, so its 0 becomes 36526 here.
            v.setInt(static_cast<std::int32_t>(Be32(p)) + kServerEpochDay);
            return;
        case FieldType::Timestamp: {
            std::int64_t us = static_cast<std::int64_t>(Be64(p));
            std::int64_t perDay = static_cast<std::int64_t>(kMicrosPerDay);
            // The day is rounded down for times before 2000 too, so the fraction added to it is
            // not negative.
            std::int64_t day = us >= 0 ? us / perDay : -((-us + perDay - 1) / perDay);
            std::int64_t rest = us - day * perDay;
            v.setReal(static_cast<double>(day + kServerEpochDay) + static_cast<double>(rest) / kMicrosPerDay);
            return;
        }
        case FieldType::Money: {
            // ndigits, weight, sign, dscale, then base-10000 digits. The column
            // keeps four decimals, so the value is a whole number of ten-thousandths.
            int ndigits = Be16(p), weight = Be16(p + 2);
            std::uint16_t sign = static_cast<std::uint16_t>(Be16(p + 4));
            if (sign == 0xC000) {
                v.setNull();
                return;
            }  // NaN never stored
            std::int64_t raw = 0;
            for (int i = 0; i < ndigits; ++i) {
                std::int64_t digit = Be16(p + 8 + 2 * i);
                // The digit's place is counted in groups of four above the last decimal kept.
                // 12345.67 arrives as 1, 2345, 6700 with weight 1: the powers are 2, 1 and 0, and
                // the sum is 100000000 + 23450000 + 6700 = 123456700, which divided by 10000 gives
                // the value back.
                int power = weight - i + 1;  // in units of 10^-4
                if (power < 0) continue;
                std::int64_t scaled = digit;
                for (int k = 0; k < power; ++k) scaled *= 10000;
                raw += scaled;
            }
            if (sign == 0x4000) raw = -raw;
            // Summing in integers and dividing once at the end avoids the error that adding up
            // decimal fractions would build up.
            v.setReal(static_cast<double>(raw) / 10000.0);
            return;
        }
        default:
            v.setText(p, static_cast<size_t>(len));
            return;
    }
}

namespace {

// The two halves of a location: what libpq is given, and the schema as
// written (not yet checked).
struct LocationParts {
    std::string uri, schema;
    bool twoSchemas = false;
};

LocationParts SplitLocation(const std::string& location) {
    LocationParts parts;
    std::string s = location;
    bool haveSchema = false;
    if (auto hash = s.find('#'); hash != std::string::npos) {
        parts.schema = s.substr(hash + 1);
        s = s.substr(0, hash);
        haveSchema = true;
    }
    // The offsets below count from the "://", so the location must contain it.
    auto scheme = s.find("://");
    size_t pathStart = s.find('/', scheme + 3);
    size_t queryStart = s.find('?', scheme + 3);
    // A slash behind the question mark belongs to a setting, such as the path of a certificate,
    // and does not begin the database name.
    if (pathStart != std::string::npos && queryStart != std::string::npos && pathStart > queryStart)
        pathStart = std::string::npos;
    std::string authority = s.substr(scheme + 3, std::min(pathStart, queryStart) - (scheme + 3));
    std::string query = queryStart == std::string::npos ? "" : s.substr(queryStart);
    std::string path;
    if (pathStart != std::string::npos)
        path = s.substr(pathStart + 1, (queryStart == std::string::npos ? s.size() : queryStart) - pathStart - 1);
    std::string dbname = path;
    if (auto slash = path.find('/'); slash != std::string::npos) {
        dbname = path.substr(0, slash);
        std::string rest = path.substr(slash + 1);
        parts.twoSchemas = haveSchema && !rest.empty();
        if (!parts.twoSchemas) parts.schema = rest;
    }
    // Decoding goes before lower-casing, so that an encoded capital is folded as well.
    parts.schema = Lower(PercentDecode(parts.schema));
    if (parts.schema.empty()) parts.schema = "public";
    parts.uri = s.substr(0, scheme + 3) + authority + (dbname.empty() ? "" : "/" + dbname) + query;
    return parts;
}

// Percent-encodes all but plain letters, digits and -._~ (and the commas of a
// list of servers), so that what is shown reads back as the same place.
std::string UriPiece(const std::string& s, bool list = false) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (list && c == ',')) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Built only from what libpq itself reads in the address, keyword by keyword:
// a password however written (user:password@, ?password=, a percent-encoded
// key) is a keyword left out, never text cut out of the address. The rest is
// kept, so what is shown is a location that works (given the password from
// libpq's password file or environment); with settings beyond the server and
// database, the schema follows "#" so that a company code can follow it.
std::string ShownServer(const std::string& uri, const std::string& schema) {
    char* error = nullptr;
    // Only the settings written in the address get a value here; the others come back null and are
    // skipped below. That keeps defaults and environment settings out of what is shown.
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    PQfreemem(error);  // it may quote the address
    if (!options) return "postgresql://(an address the database client cannot read)/" + UriPiece(schema);
    std::map<std::string, std::string> main;
    std::string query;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        const std::string key = o->keyword;
        if (key == "password" || key == "sslpassword") continue;
        if (key == "user" || key == "host" || key == "port" || key == "dbname")
            main[key] = o->val;
        else
            query += (query.empty() ? "?" : "&") + key + "=" + UriPiece(o->val);
    }
    PQconninfoFree(options);
    std::string shown = "postgresql://";
    if (main.count("user")) shown += UriPiece(main["user"]) + "@";
    shown += UriPiece(main["host"], true);
    if (main.count("port")) shown += ":" + UriPiece(main["port"], true);
    // The slash and the database piece are written even when no database was named, since the
    // schema is read from behind the second slash.
    shown += "/" + UriPiece(main["dbname"]);
    return query.empty() ? shown + "/" + UriPiece(schema) : shown + query + "#" + UriPiece(schema);
}

}  // namespace

// Splits and checks a location without connecting. The display form is made before the checks,
// because the errors thrown here quote it in place of the address that was given.
PgLocation ParsePgLocation(const std::string& location) {
    const LocationParts parts = SplitLocation(location);
    PgLocation loc;
    loc.uri = parts.uri;
    loc.display = ShownServer(parts.uri, parts.schema);
    if (parts.twoSchemas)
        ThrowEngineError(code::kBadDefinition, "The database location names two schemas.\nServer: " + loc.display);
    const std::string& schema = parts.schema;
    // The server cuts names after 63 bytes, and it keeps the pg_ prefix for its own schemas.
    // Letters, digits and _ are the whole alphabet, so a percent-encoded blank or quote is refused
    // here after decoding.
    bool ok = schema.size() <= 63 && schema.rfind("pg_", 0) != 0 &&
              std::all_of(schema.begin(), schema.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!ok)
        ThrowEngineError(code::kBadDefinition,
                         "\"" + schema +
                             "\" cannot name a schema of the database server (letters, digits and _ only, "
                             "at most 63, not beginning with pg_).\nServer: " +
                             loc.display);
    loc.schema = schema;
    return loc;
}

// A location that is not a server address, such as a folder, is returned unchanged.
std::string ShownLocation(const std::string& location) {
    if (!IsServerLocation(location)) return location;
    const LocationParts parts = SplitLocation(location);
    return ShownServer(parts.uri, parts.schema);
}

// Copies the text and replaces each server location found in it by its ShownLocation form. The
// search goes on behind the replaced piece, so the text put in is not scanned again.
std::string HideServerSecrets(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t a = text.find("postgres", from);
        while (a != std::string::npos && !IsServerLocation(text.substr(a, 13))) a = text.find("postgres", a + 1);
        if (a == std::string::npos) break;
        // A location in a message ends at a blank, a quote or a line's end,
        // and not with the punctuation of the sentence around it.
        size_t e = a;
        while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e])) && text[e] != '"' &&
               text[e] != '\'')
            ++e;
        while (e > a && std::strchr(",.;:)", text[e - 1])) --e;
        out += text.substr(from, a - from) + ShownLocation(text.substr(a, e - a));
        from = e;
    }
    return out + text.substr(from);
}

// Tries a full connection, catalogue included, and returns the message of what went wrong, or
// nothing when it worked. The trial connection is closed before this returns.
std::optional<std::string> ServerLocationProblem(const std::string& location) {
    try {
        PgConnection c(location, true);
        return std::nullopt;
    } catch (const norvane::EDBEngineError& e) {
        return std::string(e.what());
    }
}

// ---------------------------------------------------------------- connection

PgConnection::PgConnection(const std::string& location, bool requireCatalog) {
    location_ = location;
    loc_ = ParsePgLocation(location);
    // Worked out once per connection, after the schema was lower-cased, so different spellings of
    // one schema lead to the same lock keys.
    schemaHash_ = Fnv1a(loc_.schema);
    // Defaults first: what the URI says wins. A server that does not answer
    // is given up after the connect time-out; a network that goes silent
    // is noticed by the keepalives and the user time-out.
    const char* keys[] = {
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval", "keepalives_count",
        "tcp_user_timeout", "application_name", "dbname",          "client_encoding",     nullptr};
    // libpq takes a later entry over an earlier one, and the address is unpacked where dbname
    // stands. What comes before it can be overridden by the address; client_encoding comes after
    // it, so the text exchanged is UTF-8 whatever the address says.
    const char* vals[] = {"10", "1", "15", "5", "3", "30000", "norvane", loc_.uri.c_str(), "UTF8", nullptr};
    // libpq's own message about an address it cannot read may quote a piece
    // of it, a password among them: only ours is shown then.
    char* unreadable = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(loc_.uri.c_str(), &unreadable);
    PQfreemem(unreadable);
    if (!parsed)
        ThrowEngineError(
            code::kBadDefinition,
            "The database location cannot be read (see how a server location is written).\nServer: " + loc_.display);
    PQconninfoFree(parsed);
    // The final 1 lets libpq treat the dbname entry as a whole address instead of a plain database
    // name.
    conn_ = PQconnectdbParams(keys, vals, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        if (conn_) PQfinish(conn_);
        // The destructor does not run for an object whose constructor throws, so the connection is
        // closed by hand before the error goes out.
        conn_ = nullptr;
        ThrowEngineError(code::kIoError, "Cannot connect to the database server: " + msg + "\nServer: " + loc_.display);
    }
    // Locks are waited for briefly, as on a file; a statement never runs unbounded.
    exec("SET lock_timeout = 200; SET statement_timeout = 120000; SET idle_in_transaction_session_timeout = 0", {});
    if (requireCatalog && !hasCatalog()) {
        PQfinish(conn_);
        conn_ = nullptr;
        ThrowEngineError(code::kNotFound, "Schema " + loc_.schema + " holds no company data.\nServer: " + loc_.display);
    }
}

PgConnection::~PgConnection() {
    // The kept results are the connection object's own and have to be freed along with it; rows a
    // cursor borrowed from them end here.
    dropSnapshotReads();
    if (conn_) PQfinish(conn_);
}

std::string PgConnection::where(const std::string& table) const {
    std::string s;
    if (!table.empty()) s += "\nTable: " + table;
    return s + "\nSchema: " + loc_.schema + "\nServer: " + loc_.display;
}

// Turns a failed result into the engine error that fits its SQLSTATE, and throws on each path. It
// takes over r and frees it, so callers must not touch r afterwards. busyCode chooses how a lock
// conflict is reported: kTableBusy names the table, any other value, 0 included, the record.
void PgConnection::fail(PGresult* r, const std::string& table, std::uint16_t busyCode) const {
    const char* st = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string state = st ? st : "";
    // The state and the message point into the result, so both are copied before PQclear frees it.
    std::string detail =
        r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : "" : "";
    if (detail.empty()) {
        detail = conn_ ? PQerrorMessage(conn_) : "";
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    }
    if (r) PQclear(r);
    // Tested first, because on a dead connection whatever else the result says is only a
    // consequence of the loss.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0)
        ThrowEngineError(code::kIoError,
                         "The connection to the database server was lost (" + detail + ")." + where(table));
    if (state == "23505") ThrowEngineError(code::kKeyViolation, "Key violation." + where(table));
    if (state == "23502")
        ThrowEngineError(code::kRequiredField, "Field value required (" + detail + ")." + where(table));
    // A lock not granted within the 200 ms lock_timeout, a serialization failure and a deadlock
    // all mean that somebody else was at the data; the caller may try again.
    if (state == "55P03" || state == "40001" || state == "40P01") {
        if (busyCode == code::kTableBusy)
            ThrowEngineError(code::kTableBusy, "Table is busy: another program is using it." + where(table));
        ThrowEngineError(code::kRecordLocked, "Record locked by another user." + where(table));
    }
    if (state == "42P01" || state == "3F000")
        ThrowEngineError(code::kNotFound, "Table does not exist (" + detail + ")." + where(table));
    if (state == "42703") ThrowEngineError(code::kFieldNotFound, "Field not found (" + detail + ")." + where(table));
    // The server cancelled the statement, as it does when the 120 seconds of statement_timeout run
    // out.
    if (state == "57014")
        ThrowEngineError(code::kIoError, "The database server did not answer in time." + where(table));
    if (state == "25006")
        ThrowEngineError(code::kGeneral, "Cannot write while a read snapshot is open." + where(table));
    ThrowEngineError(code::kGeneral, "Database server error " + state + ": " + detail + where(table));
}

// Runs one statement as a prepared one, prepared at its first use and looked up by its SQL text
// afterwards. Values therefore belong in params: written into the text, each new value would leave
// another prepared statement behind. The result's ownership passes to the returned Result.
PgConnection::Result PgConnection::run(const std::string& sql, const std::vector<PgParam>& params,
                                       const std::string& table, std::uint16_t busyCode, bool binary) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        // The number comes from the size of the map, so names stay unique as long as no entry is
        // removed. An entry is added only after the server accepted the statement, so a failed one
        // can be prepared again under the same name.
        std::string name = "nv" + std::to_string(prepared_.size() + 1);
        PGresult* r = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr);
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) fail(r, table, busyCode);
        PQclear(r);
        it = prepared_.emplace(sql, name).first;
    }
    // Up to 64 parameters use the stack and save an allocation per statement; longer lists use the
    // vector. The pointers refer to the strings in params, which outlive the call to libpq.
    const char* values[64];
    std::vector<const char*> more;
    const char** v = values;
    if (params.size() > 64) {
        more.resize(params.size());
        v = more.data();
    }
    for (size_t i = 0; i < params.size(); ++i) v[i] = params[i] ? params[i]->c_str() : nullptr;
    PGresult* r =
        PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()), v, nullptr, nullptr, binary ? 1 : 0);
    ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) fail(r, table, busyCode);
    return Result(r);
}

// For statements whose text is used a single time, such as DECLARE and FETCH with a cursor name in
// them; through run they would fill the map of prepared statements.
PgConnection::Result PgConnection::once(const std::string& sql, const std::vector<PgParam>& params,
                                        const std::string& table, bool binary) {
    std::vector<const char*> v(params.size());
    for (size_t i = 0; i < params.size(); ++i) v[i] = params[i] ? params[i]->c_str() : nullptr;
    PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, v.data(), nullptr, nullptr,
                               binary ? 1 : 0);
    ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) fail(r, table, 0);
    return Result(r);
}

// Takes several statements separated by semicolons, which prepared statements do not allow, but no
// parameters. PQexec returns only the last result, and an error stops the statements after it.
void PgConnection::exec(const std::string& sql, const std::string& table, std::uint16_t busyCode) {
    PGresult* r = PQexec(conn_, sql.c_str());
    ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fail(r, table, busyCode);
    PQclear(r);
}

bool PgConnection::hasCatalog() {
    // to_regclass gives NULL for a missing table where a SELECT from it would raise an error,
    // which inside a transaction would spoil the statements that follow.
    Result r = run("SELECT to_regclass($1) IS NOT NULL", {Quote(loc_.schema) + "._nv_tables"}, {});
    return std::string(PQgetvalue(r.r, 0, 0)) == "t";
}

// Makes the three catalogue tables in one transaction, so a failure leaves no half-made catalogue
// behind for hasCatalog to find. An existing schema is accepted as long as it has no catalogue
// yet.
void PgConnection::createCatalog() {
    if (hasCatalog()) ThrowEngineError(code::kTableExists, "Schema already holds company data." + where({}));
    std::string s = schemaQ();
    exec("BEGIN", {});
    try {
        exec("CREATE SCHEMA IF NOT EXISTS " + s +
                 ";"
                 "CREATE TABLE " +
                 s +
                 "._nv_tables(key text PRIMARY KEY, name text NOT NULL,"
                 " id integer NOT NULL UNIQUE, autoinc_next bigint NOT NULL DEFAULT 1);"
                 "CREATE TABLE " +
                 s +
                 "._nv_fields(tkey text NOT NULL, pos integer NOT NULL, name text NOT NULL,"
                 " type text NOT NULL, size integer NOT NULL, required boolean NOT NULL, PRIMARY KEY(tkey, pos));"
                 "CREATE TABLE " +
                 s +
                 "._nv_indexes(seq serial, tkey text NOT NULL, name text NOT NULL,"
                 " sqlname text NOT NULL, fields text NOT NULL, flags integer NOT NULL, PRIMARY KEY(tkey, name))",
             {}, code::kTableBusy);
        exec("COMMIT", {});
    } catch (...) {
        // The rollback's own result is dropped, so the first error is the one the caller sees.
        PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

// Checked before anything is sent. The snapshot is a read-only transaction, and a refused write
// inside it would abort it and end the reads that depend on it.
void PgConnection::checkWritable(const std::string& table) const {
    if (snapshotDepth_ > 0)
        ThrowEngineError(code::kGeneral, "Cannot write while a read snapshot is open." + where(table));
}

template <class F>
void PgConnection::write(const std::string& table, std::uint16_t busyCode, bool atomic, F&& body) {
    // There are three ways from here. Inside startTransaction the body runs behind a savepoint;
    // otherwise an atomic body gets a transaction of its own; a body of one statement runs bare,
    // since the server commits or undoes a single statement as a whole.
    checkWritable(table);
    if (logicalTxn_ && !sqlTxn_) {
        // The server's transaction begins with the first write and not at startTransaction. Until
        // then reads see what others commit, and a read snapshot can still be opened.
        exec("BEGIN", table, busyCode);
        sqlTxn_ = true;
    }
    if (sqlTxn_) {
        // A failed statement would end the whole transaction on the server;
        // the savepoint keeps what was written before it.
        exec("SAVEPOINT nv_write", table, busyCode);
        try {
            body();
        } catch (...) {
            // After an error the server refuses all statements until it is taken back to the
            // savepoint. Releasing it as well keeps savepoints from piling up when many writes of
            // one transaction fail.
            PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT nv_write; RELEASE SAVEPOINT nv_write"));
            throw;
        }
        exec("RELEASE SAVEPOINT nv_write", table, busyCode);
        return;
    }
    if (!atomic) {
        body();
        return;
    }
    exec("BEGIN", table, busyCode);
    try {
        body();
        exec("COMMIT", table, busyCode);
    } catch (...) {
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

void PgConnection::writeBlock(const std::string& table, const std::function<void()>& body) {
    write(table, code::kRecordLocked, true, body);
}

// Sends nothing to the server; it only sets the flag that makes the next write begin a
// transaction. Transactions do not nest.
void PgConnection::startTransaction() {
    if (logicalTxn_) ThrowEngineError(code::kGeneral, "A transaction is already active." + where({}));
    logicalTxn_ = true;
}

// With nothing written there is no server transaction, and only the flag is cleared. If COMMIT
// fails, both flags stay set, so rollback still knows there is something to end.
void PgConnection::commit(const std::string& table) {
    if (sqlTxn_) {
        exec("COMMIT", table, code::kRecordLocked);
        sqlTxn_ = false;
    }
    logicalTxn_ = false;
}

// The outcome on the server is not looked at: a connection that is gone has lost its transaction
// anyway, and the flags must be cleared in either case.
void PgConnection::rollback() {
    if (sqlTxn_ && conn_) PQclear(PQexec(conn_, "ROLLBACK"));
    sqlTxn_ = false;
    logicalTxn_ = false;
}

void PgConnection::beginSnapshot() {
    // Nested calls share the outermost snapshot and only raise the depth; each needs its own
    // endSnapshot.
    if (snapshotDepth_++ > 0) return;
    if (sqlTxn_) {
        // The depth was raised in the test above, so it is taken back before throwing; otherwise
        // all later writes would be refused.
        --snapshotDepth_;
        ThrowEngineError(code::kGeneral, "Cannot open a read snapshot during a write." + where({}));
    }
    try {
        // The snapshot is taken by the first statement, not by BEGIN.
        exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT 1", {});
        // A new number for each snapshot lets a stream notice that its own has ended even when
        // another is already open, since server cursors do not outlive their transaction.
        ++snapshotSerial_;
    } catch (...) {
        --snapshotDepth_;
        throw;
    }
}

void PgConnection::endSnapshot() {
    // A call without a matching beginSnapshot does nothing, and only the outermost end closes the
    // transaction.
    if (snapshotDepth_ == 0 || --snapshotDepth_ > 0) return;
    // The kept rows show the data as of this snapshot, so a later one must not find them.
    dropSnapshotReads();
    if (conn_) PQclear(PQexec(conn_, "COMMIT"));
}

void PgConnection::dropSnapshotReads() {
    for (auto& k : snapshotReads_) PQclear(k.r);
    snapshotReads_.clear();
}

// Inside a snapshot the same query gives the same rows, so small results are kept and lent out
// again. A lent result stays valid only until the snapshot ends or further reads push it out, so
// finish with it before reading on.
PgConnection::Result PgConnection::read(const std::string& sql, const std::vector<PgParam>& params,
                                        const std::string& table) {
    if (snapshotDepth_ == 0) return run(sql, params, table, 0, true);
    constexpr size_t kKept = 8;
    constexpr int kMostRows = 1024;
    std::string key = sql;
    for (const auto& p : params) {
        // The mark before each parameter sets a null apart from an empty string.
        key += p ? '\1' : '\2';
        if (p) key += *p;
    }
    for (auto& k : snapshotReads_)
        if (k.key == key) return Result(k.r, false);
    Result r = run(sql, params, table, 0, true);
    if (r.rows() <= kMostRows) {
        if (snapshotReads_.size() >= kKept) {
            // The oldest entry goes when eight are kept; being used again does not move an entry
            // back.
            PQclear(snapshotReads_.front().r);
            snapshotReads_.erase(snapshotReads_.begin());
        }
        snapshotReads_.push_back({std::move(key), r.r});
        // Ownership passes to the cache only once the entry is stored, so a failed push_back
        // leaves r to free the result.
        r.owned = false;
    }
    return r;
}

// ---------------------------------------------------------------- catalog

std::optional<TableInfo> PgConnection::findTable(const std::string& tableName) {
    std::string key = TableKey(tableName);
    if (key.empty()) return std::nullopt;
    std::string s = schemaQ();
    TableInfo info;
    {
        Result r = run("SELECT name, id FROM " + s + "._nv_tables WHERE key = $1", {key}, tableName);
        if (r.rows() == 0) return std::nullopt;
        info.key = key;
        info.name = PQgetvalue(r.r, 0, 0);
        info.id = std::strtoll(PQgetvalue(r.r, 0, 1), nullptr, 10);
    }
    info.def.name = info.name;
    {
        Result r = run("SELECT name, type, size, required FROM " + s + "._nv_fields WHERE tkey = $1 ORDER BY pos",
                       {key}, tableName);
        for (int i = 0; i < r.rows(); ++i) {
            FieldDef f;
            f.name = PQgetvalue(r.r, i, 0);
            f.type = TypeFromName(PQgetvalue(r.r, i, 1));
            f.size = std::atoi(PQgetvalue(r.r, i, 2));
            f.required = std::string(PQgetvalue(r.r, i, 3)) == "t";
            info.def.fields.push_back(f);
        }
    }
    {
        // Flag bit 1 marks the primary index, so it comes first in info.indexes; the others follow
        // in the order they were made.
        Result r = run("SELECT name, sqlname, fields, flags FROM " + s +
                           "._nv_indexes WHERE tkey = $1 ORDER BY (flags & 1) DESC, seq",
                       {key}, tableName);
        for (int i = 0; i < r.rows(); ++i) {
            IndexInfo ii;
            ii.def.name = PQgetvalue(r.r, i, 0);
            ii.sqlName = PQgetvalue(r.r, i, 1);
            ii.def.fields = SplitFields(PQgetvalue(r.r, i, 2));
            int flags = std::atoi(PQgetvalue(r.r, i, 3));
            ii.def.primary = flags & 1;
            ii.def.unique = flags & 2;
            ii.def.caseInsensitive = flags & 4;
            info.indexes.push_back(ii);
        }
    }
    for (const auto& i : info.indexes) info.def.indexes.push_back(i.def);
    return info;
}

namespace {

// Key order puts nulls first, as the SQLite files do; rows with equal keys
// follow their row identity (part of a non-unique index, so that a scan in
// key order needs no sort).
std::string IndexSql(const std::string& schema, const std::string& key, const std::string& sqlName,
                     const IndexDef& ix) {
    // A primary index is made unique even if its unique flag is not set.
    bool unique = ix.unique || ix.primary;
    std::string s = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + Quote(sqlName) + " ON " + schema +
                    "." + Quote(key) + " (";
    for (size_t i = 0; i < ix.fields.size(); ++i)
        s += (i ? ", " : "") + KeyExpr(ix.fields[i], ix.caseInsensitive) + " NULLS FIRST";
    // The row identity is left out of a unique index, where it would make all entries differ and
    // let duplicate keys in.
    if (!unique) s += ", _nv_rowid";
    return s + ")";
}

}  // namespace

// The table, its catalogue rows and its indexes are made in one atomic write, so the catalogue
// does not name a table that failed halfway. Rows get their identity from the server through
// _nv_rowid, the number the cursors and record locks work with.
void PgConnection::storeTable(const TableDef& def) {
    const std::string key = TableKey(def.name);
    const std::string s = schemaQ();
    write(def.name, code::kTableBusy, true, [&] {
        std::string sql =
            "CREATE TABLE " + s + "." + Quote(key) + " (_nv_rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        for (const auto& f : def.fields) sql += ", " + ColumnSql(f);
        run(sql + ")", {}, def.name, code::kTableBusy);
        // The new id is one above the highest in use, 1 for the first table. Two programs doing
        // this at once could work out the same number, which the UNIQUE on id refuses.
        run("INSERT INTO " + s +
                "._nv_tables(key, name, id) VALUES ($1, $2, "
                "(SELECT COALESCE(MAX(id), 0) + 1 FROM " +
                s + "._nv_tables))",
            {key, def.name}, def.name, code::kTableBusy);
        for (size_t i = 0; i < def.fields.size(); ++i) {
            const auto& f = def.fields[i];
            run("INSERT INTO " + s + "._nv_fields(tkey, pos, name, type, size, required) VALUES ($1,$2,$3,$4,$5,$6)",
                {key, std::to_string(i), f.name, std::string(FieldTypeName(f.type)), std::to_string(f.size),
                 std::string(f.required ? "t" : "f")},
                def.name, code::kTableBusy);
        }
        for (const auto& ix : def.indexes) addIndexRows(key, def.name, ix);
    });
}

// The index and its catalog row; the caller holds the write.
void PgConnection::addIndexRows(const std::string& key, const std::string& tableName, const IndexDef& ix) {
    const std::string s = schemaQ();
    const std::string sqlName = IndexSqlName(key, ix);
    // The index is built first: if the data already breaks a unique key, this fails and the
    // catalogue row is not written.
    run(IndexSql(s, key, sqlName, ix), {}, tableName, code::kTableBusy);
    run("INSERT INTO " + s + "._nv_indexes(tkey, name, sqlname, fields, flags) VALUES ($1,$2,$3,$4,$5)",
        {key, ix.name, sqlName, JoinFields(ix.fields), std::to_string(IndexFlags(ix))}, tableName, code::kTableBusy);
}

void PgConnection::storeIndex(const TableInfo& t, const IndexDef& ix) {
    write(t.name, code::kTableBusy, true, [&] { addIndexRows(t.key, t.name, ix); });
}

void PgConnection::dropTable(const std::string& tableName) {
    TableInfo t = table(tableName);
    std::string s = schemaQ();
    // The server drops the indexes together with the table; the catalogue rows have to be deleted
    // one catalogue table at a time, in the same transaction.
    write(t.name, code::kTableBusy, true, [&] {
        run("DROP TABLE " + s + "." + Quote(t.key), {}, t.name, code::kTableBusy);
        for (const char* tab :
             {"_nv_tables WHERE key = $1", "_nv_fields WHERE tkey = $1", "_nv_indexes WHERE tkey = $1"})
            run("DELETE FROM " + s + "." + tab, {t.key}, t.name, code::kTableBusy);
    });
}

void PgConnection::emptyTable(const std::string& tableName) {
    TableInfo t = table(tableName);
    // One DELETE needs no transaction around it. The AutoInc counter in _nv_tables is not touched,
    // so new rows go on from the old numbers.
    write(t.name, code::kTableBusy, false,
          [&] { run("DELETE FROM " + schemaQ() + "." + Quote(t.key), {}, t.name, code::kTableBusy); });
}

std::vector<std::string> PgConnection::tableNames() {
    std::vector<std::string> out;
    // Ids grow with each new table, so the names come in the order the tables were made.
    Result r = run("SELECT name FROM " + schemaQ() + "._nv_tables ORDER BY id", {}, {});
    for (int i = 0; i < r.rows(); ++i) out.emplace_back(PQgetvalue(r.r, i, 0));
    return out;
}

namespace {

// The type the server reports (format_type) for a column made from f.
std::string ServerTypeName(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Memo:
            return "text";
        case FieldType::Timestamp:
            return "timestamp without time zone";
        case FieldType::String:
            return "character varying(" + std::to_string(f.size) + ")";
        default:
            return PgType(f);
    }
}

}  // namespace

// Compares the catalogue with the tables, columns and indexes the server really has, and returns
// one line of text for each difference; an empty list means none was found. Columns the catalogue
// does not know, _nv_rowid among them, are not reported.
std::vector<std::string> PgConnection::storedProblems() {
    std::vector<std::string> out;
    for (const auto& name : tableNames()) {
        const auto info = findTable(name);
        if (!info) continue;
        const std::string where = "table " + name;
        // System columns have an attnum below 1, and dropped columns stay in pg_attribute with a
        // flag; both are left out.
        Result cols =
            run("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a"
                " JOIN pg_class t ON t.oid = a.attrelid JOIN pg_namespace n ON n.oid = t.relnamespace"
                " WHERE n.nspname = $1 AND t.relname = $2 AND t.relkind IN ('r', 'p') AND a.attnum > 0"
                " AND NOT a.attisdropped",
                {loc_.schema, info->key}, name);
        if (cols.rows() == 0) {
            out.push_back(where + " is missing from the server (its catalogue entry remains)");
            // Without the table, all its fields and indexes would be reported too, so the check
            // moves on to the next table.
            continue;
        }
        std::map<std::string, std::string> have;
        for (int i = 0; i < cols.rows(); ++i) have[PQgetvalue(cols.r, i, 0)] = PQgetvalue(cols.r, i, 1);
        for (const auto& f : info->def.fields) {
            const auto it = have.find(f.name);
            // With a field of size 30 over a varchar(20) column, this is "character varying(30)"
            // against "character varying(20)", and the field is reported.
            const std::string want = ServerTypeName(f);
            if (it == have.end())
                out.push_back(where + " lacks field " + f.name + " on the server");
            else if (it->second != want)
                out.push_back(where + " field " + f.name + " is " + it->second + " on the server, expected " + want);
        }
        Result ix = run("SELECT indexname FROM pg_indexes WHERE schemaname = $1 AND tablename = $2",
                        {loc_.schema, info->key}, name);
        // Indexes are compared by name only; their columns and order are not looked at.
        std::vector<std::string> indexes;
        for (int i = 0; i < ix.rows(); ++i) indexes.emplace_back(PQgetvalue(ix.r, i, 0));
        for (const auto& ii : info->indexes)
            if (std::find(indexes.begin(), indexes.end(), ii.sqlName) == indexes.end())
                out.push_back(where + " lacks its index " + ii.sqlName + " on the server");
    }
    return out;
}

// ---------------------------------------------------------------- company files

namespace {

constexpr const char* kFilesTable = "_nv_files";

// A connection of the location for one errand, kept for the next one after.
template <class F>
auto WithServer(const std::string& location, F&& body) {
    std::unique_ptr<Connection> c = OpenConnection(location);
    auto* pg = dynamic_cast<PgConnection*>(c.get());
    if (!pg) ThrowEngineError(code::kGeneral, "Not a database server location.");
    // Its destructor hands the connection back when the body throws as well. The return value is
    // built before that happens, so a body may return copies but nothing that points into the
    // connection.
    struct Release {
        std::unique_ptr<Connection>& c;
        ~Release() { ReleaseConnection(std::move(c)); }
    } release{c};
    return body(*pg);
}

// Writes bytes as the text form of a bytea value, two hex digits each: the bytes 41 and 0A become
// \x410a. File contents may hold zero bytes, which would end a text parameter early.
std::string HexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\\x";
    out.reserve(2 + bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

// The file table is made by the first writeFile, so a schema may well have none; the readers ask
// here first and then report no files instead of an error.
bool PgConnection::hasFiles() {
    Result r = run("SELECT to_regclass($1) IS NOT NULL", {Quote(loc_.schema) + "." + kFilesTable}, {});
    return std::string(PQgetvalue(r.r, 0, 0)) == "t";
}

std::optional<std::string> PgConnection::readFile(const std::string& name) {
    if (!hasFiles()) return std::nullopt;
    const std::string from = schemaQ() + "." + kFilesTable;
    // The exact name is tried first. Only when it is missing does the search ignore case, and if
    // several names match then, the first in name order is taken.
    Result r = run("SELECT bytes FROM " + from + " WHERE name = $1", {name}, kFilesTable, 0, true);
    if (r.rows() == 0)
        r = run("SELECT bytes FROM " + from + " WHERE lower(name) = lower($1) ORDER BY name LIMIT 1", {name},
                kFilesTable, 0, true);
    if (r.rows() == 0) return std::nullopt;
    // In binary form the column holds the bytes themselves, so the length must come from
    // PQgetlength; a zero byte inside would cut a C string short.
    return std::string(PQgetvalue(r.r, 0, 0), static_cast<std::size_t>(PQgetlength(r.r, 0, 0)));
}

void PgConnection::writeFile(const std::string& name, const std::string& bytes) {
    const std::string table = schemaQ() + "." + kFilesTable;
    const bool made = hasFiles();
    write(kFilesTable, code::kRecordLocked, true, [&] {
        // Another program may have made the table since hasFiles looked, hence IF NOT EXISTS.
        // Table and first file are written in one transaction.
        if (!made)
            exec("CREATE TABLE IF NOT EXISTS " + table + "(name text COLLATE \"C\" PRIMARY KEY, bytes bytea NOT NULL)",
                 kFilesTable, code::kTableBusy);
        // A file of the same name is replaced in one statement, so a reader finds the old contents
        // or the new ones. Names differing only in case are separate files here.
        run("INSERT INTO " + table +
                "(name, bytes) VALUES ($1, $2::bytea) ON CONFLICT (name) DO UPDATE SET bytes = EXCLUDED.bytes",
            {name, HexBytes(bytes)}, kFilesTable, code::kRecordLocked);
    });
}

std::vector<std::string> PgConnection::fileNames() {
    std::vector<std::string> out;
    if (!hasFiles()) return out;
    Result r = run("SELECT name FROM " + schemaQ() + "." + kFilesTable + " ORDER BY name", {}, kFilesTable);
    for (int i = 0; i < r.rows(); ++i) out.emplace_back(PQgetvalue(r.r, i, 0));
    return out;
}

std::optional<std::string> ReadServerFile(const std::string& location, const std::string& name) {
    return WithServer(location, [&](PgConnection& c) { return c.readFile(name); });
}

void WriteServerFile(const std::string& location, const std::string& name, const std::string& bytes) {
    WithServer(location, [&](PgConnection& c) {
        c.writeFile(name, bytes);
        return 0;
    });
}

std::vector<std::string> ServerFileNames(const std::string& location) {
    return WithServer(location, [&](PgConnection& c) { return c.fileNames(); });
}

std::vector<std::string> ServerStorageProblems(const std::string& location) {
    // A connection of its own, closed at the end and not taken from or given to the idle pool. A
    // schema without a catalogue raises an error.
    PgConnection c(location, true);
    return c.storedProblems();
}

// ---------------------------------------------------------------- rows

std::int64_t PgConnection::insertRow(const TableInfo& info, std::vector<Value>& vals, const std::string& table) {
    std::string s = schemaQ();
    std::int64_t rowid = 0;
    bool autoInc = std::any_of(info.def.fields.begin(), info.def.fields.end(),
                               [](const FieldDef& f) { return f.type == FieldType::AutoInc; });
    // With an AutoInc field there are two statements, counter and row, and they must stand or fall
    // together; without one, the single INSERT needs no transaction.
    write(table, code::kRecordLocked, autoInc, [&] {
        std::string cols, qs;
        std::vector<PgParam> params;
        for (size_t fi = 0; fi < info.def.fields.size(); ++fi) {
            const FieldDef& fd = info.def.fields[fi];
            Value& v = vals[fi];
            if (fd.type == FieldType::AutoInc) {
                // The counter moves past a given number, so that later rows never reuse it.
                PgParam given = v.isNull() ? PgParam{} : PgParam{std::to_string(v.asInt())};
                // With the counter at 7, a null takes 7 and leaves 8; a given 20 leaves 21; a
                // given 3 leaves 7. The UPDATE also locks the table's catalogue row until the
                // transaction ends, so two clerks cannot be given the same number.
                Result r = run("UPDATE " + s +
                                   "._nv_tables SET autoinc_next = GREATEST(autoinc_next + "
                                   "CASE WHEN $2::bigint IS NULL THEN 1 ELSE 0 END, COALESCE($2::bigint + 1, 0)) "
                                   "WHERE key = $1 RETURNING autoinc_next",
                               {info.key, given}, table, code::kRecordLocked);
                std::int64_t next = r.rows() ? std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10) : 1;
                // The statement returns the counter after the step, so the number for this row is
                // one less.
                v = Value(v.isNull() ? next - 1 : v.asInt());
            }
            // Null fields are left out, and the server stores NULL for them. If none is left,
            // DEFAULT VALUES is used below, since an empty column list is not valid SQL.
            if (v.isNull()) continue;
            cols += (cols.empty() ? "" : ", ") + Quote(fd.name);
            params.push_back(PgText(v, fd.type));
            qs += (qs.empty() ? "$" : ", $") + std::to_string(params.size());
        }
        std::string sql = cols.empty()
                              ? "INSERT INTO " + s + "." + Quote(info.key) + " DEFAULT VALUES"
                              : "INSERT INTO " + s + "." + Quote(info.key) + " (" + cols + ") VALUES (" + qs + ")";
        Result r = run(sql + " RETURNING _nv_rowid", params, table, code::kRecordLocked);
        rowid = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
    });
    return rowid;
}

// Changes only the listed fields; vals[i] belongs to fields[i], and at least one field must be
// given for SET to be valid. Returns false when no row has this identity any more, for instance
// because another clerk deleted it.
bool PgConnection::updateRow(const TableInfo& info, const std::vector<int>& fields, const std::vector<Value>& vals,
                             std::int64_t rowid, const std::string& table) {
    std::string sets;
    std::vector<PgParam> params;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& fd = info.def.fields[static_cast<size_t>(fields[i])];
        params.push_back(PgText(vals[i], fd.type));
        sets += (sets.empty() ? "" : ", ") + Quote(fd.name) + " = $" + std::to_string(params.size());
    }
    params.push_back(std::to_string(rowid));
    bool changed = false;
    write(table, code::kRecordLocked, false, [&] {
        Result r = run("UPDATE " + schemaQ() + "." + Quote(info.key) + " SET " + sets + " WHERE _nv_rowid = $" +
                           std::to_string(params.size()),
                       params, table, code::kRecordLocked);
        changed = std::atoi(PQcmdTuples(r.r)) > 0;
    });
    return changed;
}

// Deleting a row that is already gone is not an error and is not reported.
void PgConnection::deleteRow(const TableInfo& info, std::int64_t rowid, const std::string& table) {
    write(table, code::kRecordLocked, false, [&] {
        run("DELETE FROM " + schemaQ() + "." + Quote(info.key) + " WHERE _nv_rowid = $1", {std::to_string(rowid)},
            table, code::kRecordLocked);
    });
}

// ---------------------------------------------------------------- cursor reads

namespace {

// Whether a value can be compared with a column of the type on the server.
bool Comparable(const Value& v, FieldType t) {
    if (!v.isText() || t == FieldType::String || t == FieldType::Memo) return true;
    const std::string& s = *v.textIf();
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0';
}

// Reads rows for one cursor, either in windows through level or from a server cursor through
// openStream and streamFetch. SQL texts are built once and kept until reset. It refers to the
// cursor and the connection without owning them, so both must outlive it.
class PgQueries final : public CursorQueries {
public:
    PgQueries(PgConnection& c, CursorImpl& cur) : c_(c), cur_(cur) {}
    ~PgQueries() override { closeStream(); }
    // The kept SQL depends on the cursor's index and field lists; call this when they change, or
    // rows would be read in the old order or into the wrong slots.
    void reset() override {
        closeStream();
        levelSql_.clear();
        selectList_.clear();
        colTypes_.clear();
    }

    bool level(Dir d, size_t eq, Cond c, const std::vector<Value>& binds, size_t want, std::vector<Rec>& out,
               size_t& len, Rec& lastRead) override {
        bool filtering = cur_.filterOn && cur_.filterOn();
        // A text that is no number never equals nor follows a number (it
        // sorts after every number, as in the SQLite files).
        for (size_t i = 0; i < eq; ++i)
            if (!Comparable(binds[i], keyType(i))) return false;
        // Text sorts behind all numbers here, so nothing is greater than it, and less than it
        // means any value that is not null.
        if ((c == Cond::Greater || c == Cond::Less) && !Comparable(binds[eq], keyType(eq))) {
            if (c == Cond::Greater) return false;
            c = Cond::NotNull;
        }
        std::uint32_t nullMask = 0;
        for (size_t i = 0; i < eq; ++i)
            if (binds[i].isNull()) nullMask |= 1u << i;
        // Packs what shapes the SQL into one number: the condition in bits 0 to 7, eq from bit 8,
        // the direction at bit 20 and the nulls from bit 24. Nulls count because "IS NULL" takes
        // no parameter where "=" takes one. The mask has 32 bits, so eq must not exceed 32.
        std::uint64_t key = static_cast<std::uint64_t>(nullMask) << 24 | (d == Dir::Fwd ? 0u : 1u) << 20 |
                            static_cast<std::uint32_t>(eq) << 8 | static_cast<std::uint32_t>(c);
        auto it = levelSql_.find(key);
        if (it == levelSql_.end()) it = levelSql_.emplace(key, levelSql(d, eq, c, nullMask)).first;
        // The order must follow the numbering in levelSql: the values of the equal columns that
        // are not null, then the condition's value, then the limit.
        std::vector<PgParam> params;
        for (size_t i = 0; i < eq; ++i)
            if (!binds[i].isNull()) params.push_back(PgText(binds[i], keyType(i)));
        if (c == Cond::Rowid)
            params.push_back(std::to_string(binds[eq].asInt()));
        else if (c == Cond::Greater || c == Cond::Less)
            params.push_back(PgText(binds[eq], keyType(eq)));
        // Rows come in batches: a window's worth, more while a filter turns rows away.
        size_t need = want - len;
        // With 20 rows wanted the server is asked for 20, or for 256 under a filter; no more than
        // 8192 are asked for at a time.
        size_t limit = std::min<size_t>(filtering ? std::max<size_t>(need, 256) : need, 8192);
        params.push_back(std::to_string(limit));
        ReadScope rs(c_);
        // A filter may read other tables while the rows are gone through:
        // it gets a result of its own, never one the snapshot's cache lends.
        PgConnection::Result r =
            filtering ? c_.run(it->second, params, cur_.display, 0, true) : c_.read(it->second, params, cur_.display);
        int rows = r.rows();
        for (int i = 0; i < rows && len < want; ++i) {
            // Records past len are used again instead of being made anew. A row the filter refuses
            // does not raise len, so the next row overwrites it.
            if (len == out.size()) out.emplace_back();
            Rec& rec = out[len];
            readInto(r.r, i, rec);
            if (!filtering || cur_.accept(rec)) ++len;
        }
        // A full batch that still did not fill the window means more rows may follow. The caller
        // can go on behind lastRead, which is the last row read even if the filter refused it, so
        // refused rows are not read twice.
        bool truncated = static_cast<size_t>(rows) == limit && len < want;
        if (truncated) readInto(r.r, rows - 1, lastRead);
        return truncated;
    }

    // A stream is a server cursor over the rest of a long read, declared in
    // the read snapshot: no write can happen on this connection while it
    // lives, so it shows exactly what window queries would. It is read in
    // batches; rows of a batch the window did not take wait for the next.
    bool openStream(size_t eq, Cond c, const std::vector<Value>& binds) override {
        closeStream();
        // A server cursor declared without hold lives only inside a transaction, so without a
        // snapshot the caller has to stay with window queries.
        if (!c_.inSnapshot()) return false;
        for (size_t i = 0; i < eq; ++i)
            if (!Comparable(binds[i], keyType(i))) return false;
        if (c == Cond::Greater && !Comparable(binds[eq], keyType(eq))) return false;
        std::uint32_t nullMask = 0;
        for (size_t i = 0; i < eq; ++i)
            if (binds[i].isNull()) nullMask |= 1u << i;
        std::vector<PgParam> params;
        for (size_t i = 0; i < eq; ++i)
            if (!binds[i].isNull()) params.push_back(PgText(binds[i], keyType(i)));
        if (c == Cond::Greater) params.push_back(PgText(binds[eq], keyType(eq)));
        std::string name = c_.cursorName();
        ReadScope rs(c_);
        // The stream is read to its end, and only the server's own buffers
        // spare a system call per page: planned so, following the index to
        // rows spread over a large table loses to a scan and a sort, while a
        // table stored in key order, or a short rest, keeps its index.
        c_.exec(
            "SELECT set_config('effective_cache_size', current_setting('shared_buffers'), false), "
            "set_config('cursor_tuple_fraction', '1', false)",
            cur_.display);
        try {
            // The final false leaves out LIMIT, as the stream runs to the end of the range. The
            // column format is settled by FETCH, which asks for binary.
            c_.once("DECLARE " + name + " NO SCROLL CURSOR FOR " + levelSql(Dir::Fwd, eq, c, nullMask, false), params,
                    cur_.display, false);
        } catch (...) {
            if (c_.alive()) PQclear(PQexec(conn(), "RESET effective_cache_size; RESET cursor_tuple_fraction"));
            throw;
        }
        c_.exec("RESET effective_cache_size; RESET cursor_tuple_fraction", cur_.display);
        // The name is noted only after everything worked, so closeStream and streamFetch do not
        // take a failed attempt for an open cursor.
        stream_ = name;
        streamSerial_ = c_.snapshotSerial();
        return true;
    }

    Stream streamFetch(size_t want, std::vector<Rec>& out, size_t& len) override {
        // The server cursor ended with its snapshot. Gone tells the caller that the stream cannot
        // go on, as opposed to End, which means that all rows were read.
        if (stream_.empty() || !c_.inSnapshot() || streamSerial_ != c_.snapshotSerial()) {
            dropStream();
            return Stream::Gone;
        }
        bool filtering = cur_.filterOn && cur_.filterOn();
        ReadScope rs(c_);
        while (len < want) {
            if (!batch_.r || batchPos_ >= batch_.rows()) {
                if (batchEnd_) return Stream::End;
                size_t need = want - len;
                size_t n = std::min<size_t>(filtering ? std::max<size_t>(need, 256) : need, 8192);
                batch_ = c_.once("FETCH FORWARD " + std::to_string(n) + " FROM " + stream_, {}, cur_.display, true);
                batchPos_ = 0;
                // Fewer rows than asked for means the cursor is at its end, which saves one more
                // FETCH just to learn that.
                batchEnd_ = static_cast<size_t>(batch_.rows()) < n;
                if (batch_.rows() == 0) return Stream::End;
            }
            for (; batchPos_ < batch_.rows() && len < want; ++batchPos_) {
                if (len == out.size()) out.emplace_back();
                readInto(batch_.r, batchPos_, out[len]);
                if (!filtering || cur_.accept(out[len])) ++len;
            }
        }
        // End is reported only when the last batch has been used up; rows the window had no room
        // for stay in batch_ for the next call.
        return batchPos_ >= batch_.rows() && batchEnd_ ? Stream::End : Stream::More;
    }

    void closeStream() override {
        if (stream_.empty()) return;
        std::string name = stream_;
        // Must be worked out before dropStream empties stream_. After the snapshot has ended, the
        // name no longer exists and CLOSE would fail.
        bool live = c_.inSnapshot() && streamSerial_ == c_.snapshotSerial() && c_.alive();
        dropStream();
        // The snapshot's end closes it otherwise.
        if (live) {
            try {
                c_.exec("CLOSE " + name, cur_.display);
            } catch (...) {}
        }
    }

    // Finds the row by its identity alone, without the cursor's range or filter; false means it
    // has been deleted.
    bool readRow(std::int64_t rowid, Rec& out) override {
        ReadScope rs(c_);
        PgConnection::Result r =
            c_.run(selectList() + " WHERE _nv_rowid = $1", {std::to_string(rowid)}, cur_.display, 0, true);
        if (r.rows() == 0) return false;
        readInto(r.r, 0, out);
        return true;
    }

    // Counts the rows whose first key columns equal the given values; an empty range counts the
    // whole table. The cursor's filter plays no part. Text that cannot match a numeric column
    // gives 0 without asking the server.
    std::int64_t count(const std::vector<Value>& range) override {
        std::string sql = "SELECT count(*) FROM " + c_.schemaQ() + "." + Quote(cur_.info.key);
        std::vector<PgParam> params;
        for (size_t i = 0; i < range.size(); ++i)
            if (!Comparable(range[i], keyType(i))) return 0;
        for (size_t i = 0; i < range.size(); ++i) {
            sql += i ? " AND " : " WHERE ";
            if (range[i].isNull())
                sql += keyExpr(i) + " IS NULL";
            else {
                params.push_back(PgText(range[i], keyType(i)));
                sql += keyExpr(i) + " = " + param(i, params.size());
            }
        }
        ReadScope rs(c_);
        PgConnection::Result r = c_.run(sql, params, cur_.display);
        return std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
    }

private:
    FieldType keyType(size_t i) const { return cur_.info.def.fields[static_cast<size_t>(cur_.keyField[i])].type; }
    std::string keyExpr(size_t i) const {
        return KeyExpr(cur_.info.def.fields[static_cast<size_t>(cur_.keyField[i])].name,
                       cur_.index->def.caseInsensitive);
    }
    // Under a case-insensitive index the server folds text values with the same lower() as the
    // indexed column, so both sides follow the same rules.
    std::string param(size_t keyColumn, size_t n) const {
        std::string p = "$" + std::to_string(n);
        return cur_.index->def.caseInsensitive &&
                       (keyType(keyColumn) == FieldType::String || keyType(keyColumn) == FieldType::Memo)
                   ? "lower(" + p + "::text)"
                   : p;
    }
    // Fixes the column order readInto counts on: the row identity, the stored fields, then the
    // hidden ones. colTypes_ has no entry for the identity, so column c has its type at c - 1.
    const std::string& selectList() {
        if (selectList_.empty()) {
            std::string s = "SELECT _nv_rowid";
            colTypes_.clear();
            for (int f : cur_.storedField) {
                s += ", " + Quote(cur_.info.def.fields[static_cast<size_t>(f)].name);
                colTypes_.push_back(cur_.info.def.fields[static_cast<size_t>(f)].type);
            }
            for (int f : cur_.hiddenField) {
                s += ", " + Quote(cur_.info.def.fields[static_cast<size_t>(f)].name);
                colTypes_.push_back(cur_.info.def.fields[static_cast<size_t>(f)].type);
            }
            selectList_ = s + " FROM " + c_.schemaQ() + "." + Quote(cur_.info.key);
        }
        return selectList_;
    }
    void dropStream() {
        stream_.clear();
        batch_ = PgConnection::Result();
        batchPos_ = 0;
        batchEnd_ = false;
    }
    PGconn* conn() const { return c_.raw(); }
    // Builds the SELECT for rows whose first eq key columns are fixed and whose next one meets the
    // condition. With eq 1, Greater and forward, the clause reads "k1 = $1 AND k2 > $2", ordered
    // by all key columns and the row identity, with the limit as $3.
    std::string levelSql(Dir d, size_t eq, Cond c, std::uint32_t nullMask, bool limit = true) {
        std::string where;
        size_t n = 0;
        for (size_t i = 0; i < eq; ++i) {
            where += i ? " AND " : "";
            if (nullMask & (1u << i))
                where += keyExpr(i) + " IS NULL";
            else
                where += keyExpr(i) + " = " + param(i, ++n);
        }
        std::string cond;
        switch (c) {
            case Cond::None:
                break;
            case Cond::Rowid:
                cond = std::string(d == Dir::Fwd ? "_nv_rowid > $" : "_nv_rowid < $") + std::to_string(++n);
                break;
            case Cond::Greater:
                cond = keyExpr(eq) + " > " + param(eq, ++n);
                break;
            case Cond::NotNull:
                cond = keyExpr(eq) + " IS NOT NULL";
                break;
            case Cond::Less:
                cond = keyExpr(eq) + " < " + param(eq, ++n);
                break;
            case Cond::IsNull:
                cond = keyExpr(eq) + " IS NULL";
                break;
        }
        if (!cond.empty()) where += (where.empty() ? "" : " AND ") + cond;
        // Backward is the exact mirror of the index order, nulls included, so the server can walk
        // the same index in reverse instead of sorting.
        const char* dir = d == Dir::Fwd ? " NULLS FIRST" : " DESC NULLS LAST";
        std::string sql = selectList();
        if (!where.empty()) sql += " WHERE " + where;
        sql += " ORDER BY ";
        for (size_t i = 0; i < cur_.keyField.size(); ++i) sql += keyExpr(i) + dir + ", ";
        sql += std::string("_nv_rowid") + (d == Dir::Fwd ? "" : " DESC");
        return limit ? sql + " LIMIT $" + std::to_string(++n) : sql;
    }
    void readInto(PGresult* r, int row, Rec& rec) {
        if (colTypes_.empty() && cur_.stored + cur_.hiddenField.size() > 0) selectList();
        // Read as eight raw bytes, so the result must have been asked for in binary form.
        rec.rowid = static_cast<std::int64_t>(Be64(PQgetvalue(r, row, 0)));
        // The slots are the stored fields, then the calculated ones, then the hidden ones.
        // Calculated slots have no column on the server and are set to null, since a reused record
        // may still hold the values of another row.
        rec.vals.resize(static_cast<size_t>(cur_.slotCount()));
        const int stored = cur_.stored, calc = cur_.calc;
        auto col = [&](int c, Value& v) {
            if (PQgetisnull(r, row, c))
                v.setNull();
            else
                PgColumnInto(PQgetvalue(r, row, c), PQgetlength(r, row, c), colTypes_[static_cast<size_t>(c - 1)], v);
        };
        int c = 1;
        for (int i = 0; i < stored; ++i) col(c++, rec.vals[static_cast<size_t>(i)]);
        for (int i = 0; i < calc; ++i) rec.vals[static_cast<size_t>(stored + i)].setNull();
        for (size_t h = 0; h < cur_.hiddenField.size(); ++h) col(c++, rec.vals[static_cast<size_t>(stored + calc) + h]);
    }

    PgConnection& c_;
    CursorImpl& cur_;
    std::string selectList_;
    std::vector<FieldType> colTypes_;
    std::unordered_map<std::uint64_t, std::string> levelSql_;
    std::string stream_;  // the open server cursor's name
    std::uint64_t streamSerial_ = 0;
    PgConnection::Result batch_;
    int batchPos_ = 0;
    bool batchEnd_ = false;
};

// Session-level advisory locks: the server drops them when the holder's
// connection ends, however it ends. Tables use the one-number key space,
// records the two-number one.
class PgLocks final : public TableLocks {
public:
    explicit PgLocks(PgConnection& c) : c_(c) {}
    ~PgLocks() override {
        try {
            // The numbers are passed by value, so unlockRecord can clear record_ while it works
            // with them.
            if (record_) unlockRecord(record_->first, record_->second);
            if (table_) {
                auto& l = c_.localLocks[{tableKey(table_->first), -1}];
                // The local entry is corrected even on a dead connection, where the server has
                // dropped its lock by itself.
                if (table_->second)
                    l.exclusive = nullptr;
                else
                    --l.shared;
                if (c_.alive())
                    c_.run(table_->second ? "SELECT pg_advisory_unlock($1::bigint)"
                                          : "SELECT pg_advisory_unlock_shared($1::bigint)",
                           {std::to_string(tableKey(table_->first))}, {});
            }
        } catch (...) {}
    }
    // Does not wait: false means the table is taken, here or by another program. Any number of
    // shared holders may stand together, while an exclusive one needs the table to itself.
    bool lockTable(std::int64_t tableId, bool exclusive) override {
        std::int64_t k = tableKey(tableId);
        auto& l = c_.localLocks[{k, -1}];
        if (l.exclusive || (exclusive && l.shared > 0)) return false;
        PgConnection::Result r = c_.run(
            exclusive ? "SELECT pg_try_advisory_lock($1::bigint)" : "SELECT pg_try_advisory_lock_shared($1::bigint)",
            {std::to_string(k)}, {});
        if (std::string(PQgetvalue(r.r, 0, 0)) != "t") return false;
        if (exclusive)
            l.exclusive = this;
        else
            ++l.shared;
        table_ = {tableId, exclusive};
        return true;
    }
    bool lockRecord(std::int64_t tableId, std::int64_t rowid) override {
        auto& l = c_.localLocks[{recordClass(tableId), rowid}];
        if (l.exclusive && l.exclusive != this) return false;
        // This cursor holds the record already. Asking again would raise the server's count for
        // the lock, and a single unlock would then not free it.
        if (l.exclusive == this) return true;
        PgConnection::Result r =
            c_.run("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                   {std::to_string(recordClass(tableId)), std::to_string(recordObject(rowid))}, {});
        if (std::string(PQgetvalue(r.r, 0, 0)) != "t") return false;
        l.exclusive = this;
        // Only the latest record is remembered, and it is the one the destructor lets go of, so
        // unlock a record before locking the next.
        record_ = {tableId, rowid};
        return true;
    }
    void unlockRecord(std::int64_t tableId, std::int64_t rowid) override {
        auto it = c_.localLocks.find({recordClass(tableId), rowid});
        // Only the cursor that holds the record can free it; a call from another one does nothing.
        if (it == c_.localLocks.end() || it->second.exclusive != this) return;
        c_.localLocks.erase(it);
        record_.reset();
        if (c_.alive())
            c_.run("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                   {std::to_string(recordClass(tableId)), std::to_string(recordObject(rowid))}, {});
    }

private:
    // The schema's hash fills the upper 32 bits and the table id the lower ones, so tables with
    // the same id in two schemas of one database get different keys.
    std::int64_t tableKey(std::int64_t tableId) const {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(c_.schemaHash()) << 32 |
                                         static_cast<std::uint32_t>(tableId));
    }
    std::int32_t recordClass(std::int64_t tableId) const {
        return static_cast<std::int32_t>(c_.schemaHash() * 31u + static_cast<std::uint32_t>(tableId));
    }
    // The server's key has room for 32 bits only, so row identities 4294967296 apart share one
    // lock on the server.
    static std::int32_t recordObject(std::int64_t rowid) { return static_cast<std::int32_t>(rowid); }
    PgConnection& c_;
    std::optional<std::pair<std::int64_t, bool>> table_;
    std::optional<std::pair<std::int64_t, std::int64_t>> record_;
};

}  // namespace

std::unique_ptr<CursorQueries> PgConnection::queries(CursorImpl& cursor) {
    return std::make_unique<PgQueries>(*this, cursor);
}

std::unique_ptr<TableLocks> PgConnection::locks() { return std::make_unique<PgLocks>(*this); }

namespace {

// since is the moment the connection was handed back, from which Expired counts its two minutes.
struct IdleConnection {
    std::unique_ptr<PgConnection> conn;
    std::chrono::steady_clock::time_point since;
};
constexpr auto kIdleLifetime = std::chrono::minutes(2);
constexpr size_t kMostIdle = 4;

std::mutex& IdleMutex() {
    static std::mutex m;
    return m;
}

// The kept connections belong to the process that made them: a child made by
// fork shares their sockets, and must neither use nor close them (closing
// would end the parent's sessions).
struct IdlePool {
    pid_t owner = getpid();
    std::vector<IdleConnection> list;
    void forgetInherited() {
        if (owner == getpid()) return;
        // release gives up the pointers without running destructors, so the parent's sessions stay
        // open.
        for (auto& i : list) (void)i.conn.release();
        list.clear();
        owner = getpid();
    }
    // Runs in a child as it exits, too. In the owning process it changes nothing, and the list
    // then closes its connections as usual.
    ~IdlePool() { forgetInherited(); }
};

// Call it with IdleMutex held and use the list only while holding it; the check for a fork happens
// on each call.
std::vector<IdleConnection>& Idle() {
    static IdlePool pool;
    pool.forgetInherited();
    return pool.list;
}

// Closes the connections kept too long; they go outside the lock.
std::vector<IdleConnection> Expired(std::vector<IdleConnection>& idle) {
    std::vector<IdleConnection> gone;
    auto now = std::chrono::steady_clock::now();
    for (auto it = idle.begin(); it != idle.end();) {
        if (now - it->since > kIdleLifetime) {
            gone.push_back(std::move(*it));
            it = idle.erase(it);
        } else
            ++it;
    }
    return gone;
}

}  // namespace

// Readies a connection for its next user, and refuses one with a transaction or snapshot still
// open, which the next user would inherit. On false the connection is not kept.
bool PgConnection::makeIdle() {
    // Its tables are closed: the cursors' locks are let go of.
    if (logicalTxn_ || sqlTxn_ || snapshotDepth_ > 0 || !alive()) return false;
    try {
        // Whatever a cursor failed to let go of goes now; this also shows the connection works.
        exec("SELECT pg_advisory_unlock_all()", {});
        localLocks.clear();
        return true;
    } catch (...) {
        return false;
    }
}

// Asks the server one small question. It shows both that the connection still answers and that the
// schema still holds a catalogue.
bool PgConnection::stillUsable() {
    try {
        return hasCatalog();
    } catch (...) {
        return false;
    }
}

// Takes the connection over in any case: one that cannot be made idle is closed when c goes out of
// scope. makeIdle talks to the server, so it runs before the mutex is taken.
void KeepIdleServerConnection(std::unique_ptr<PgConnection> c) {
    if (!c || !c->makeIdle()) return;
    std::vector<IdleConnection> gone;
    {
        std::lock_guard<std::mutex> lock(IdleMutex());
        auto& idle = Idle();
        gone = Expired(idle);
        idle.push_back({std::move(c), std::chrono::steady_clock::now()});
        // A fifth connection pushes out the one kept longest, which stands at the front because
        // new ones are added at the back.
        if (idle.size() > kMostIdle) {
            gone.push_back(std::move(idle.front()));
            idle.erase(idle.begin());
        }
    }
}

std::unique_ptr<PgConnection> TakeIdleServerConnection(const std::string& location) {
    // Each turn takes one connection out of the pool, so the search ends with a working one or
    // with nullptr. One that no longer answers is closed at the end of its turn.
    for (;;) {
        std::unique_ptr<PgConnection> c;
        std::vector<IdleConnection> gone;
        {
            std::lock_guard<std::mutex> lock(IdleMutex());
            auto& idle = Idle();
            gone = Expired(idle);
            // Goes from the back, so the one kept last is tried first. The location must match as
            // written: two spellings of the same place do not share connections.
            for (auto it = idle.rbegin(); it != idle.rend(); ++it)
                if (it->conn->location() == location) {
                    c = std::move(it->conn);
                    // A reverse iterator's base lies one element further on; stepping once first
                    // makes base name the element just found.
                    idle.erase(std::next(it).base());
                    break;
                }
        }
        if (!c) return nullptr;
        // A server restarted, a network lost or the schema dropped meanwhile:
        // the next one, or a new connection that says what is wrong.
        if (c->stillUsable()) return c;
    }
}

// Reads the place out of the address without connecting. Parts the address does not name keep the
// values ServerPlace starts with; a location that is no server address gives nullopt.
std::optional<ServerPlace> DescribeServerLocation(const std::string& location) {
    if (!IsServerLocation(location)) return std::nullopt;
    const PgLocation loc = ParsePgLocation(location);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(loc.uri.c_str(), &error);
    if (!options) {
        PQfreemem(error);  // it may quote the address
        ThrowEngineError(code::kBadDefinition, "The database location cannot be read.\nServer: " + loc.display);
    }
    ServerPlace place;
    place.schema = loc.schema;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        const std::string key = o->keyword;
        // The host name wins over the numeric address in whichever order libpq lists them:
        // hostaddr fills the field only while it is empty, and host overwrites it.
        if (key == "host" || (key == "hostaddr" && place.host.empty()))
            place.host = o->val;
        else if (key == "port")
            place.port = o->val;
        else if (key == "dbname")
            place.database = o->val;
    }
    PQconninfoFree(options);
    return place;
}

// An engine error counts as no, so false can also mean that the server did not answer or that the
// address is wrong; ServerLocationProblem tells which.
bool IsServerDataLocation(const std::string& location) {
    try {
        PgConnection c(location, false);
        return c.hasCatalog();
    } catch (const norvane::EDBEngineError&) {
        return false;
    }
}

void CreateServerDataLocation(const std::string& location) {
    // Opened without asking for a catalogue, since making one is the purpose; createCatalog
    // refuses a schema that already has one.
    PgConnection c(location, false);
    c.createCatalog();
}

}  // namespace norvane::db
