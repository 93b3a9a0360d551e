// Statement figures against the cost of reading their rows.
//
//   bench_figures [clients=20000] [lines per client=100] [work dir=/tmp]
//
// Writes a company file with plain SQLite (tables cli, car and ctrl, dates as
// day numbers, money as doubles, car indexed on client, invoice, entry order),
// then measures, in processor time, best of three:
//   floor    reading every client and its transactions in listing order with
//            the plain SQLite C API, touching each column the figures use;
//   figures  the whole statement run over the same rows already in memory;
//   together reading the rows into plain structs and running the figures.
// Then the growth check: the same number of lines as 10,000 clients x 100 and
// as 100 clients x 10,000, figures only; time per line should not grow.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sttm/client_statement.h"
#include "sttm/process_formats.h"

namespace {

using namespace norvane;
using namespace norvane::sttm;

// A fixed print date, kept as a day number, makes every run generate the same rows. The due dates
// and the print_date option are both derived from it.
const TDate kPrintDate = *EncodeDate(2026, 11, 30);

// Passes the three result codes that mean success: OK from open, prepare and exec, DONE from an
// insert, ROW from a query. Any other code throws with the connection's last message, so call it
// straight after the SQLite call it checks.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

// Zero padding to seven digits makes text order equal number order, as C0000009 sorts before
// C0000010. ORDER BY Cli_code therefore walks the clients in the order they were generated, up to
// client 9999999.
std::string ClientCode(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%07d", i);
    return buf;
}

// Each client: invoices of type "1" with a due date 30 days on, most of them
// followed by a partial payment; dates spread over the year before the print
// date, so every client has overdue invoices and payments.
template <typename Emit>
void MakeClientRows(int client, int lines, Emit&& emit) {
    // The seed depends on the client number alone, and unsigned arithmetic wraps, so a client gets
    // identical rows in the file and in memory, whatever was generated before it.
    unsigned seed = 2654435761u * static_cast<unsigned>(client + 1);
    // A linear congruential step. The low 8 bits are dropped because they repeat with short
    // periods, and the mask leaves a value from 0 to 65535.
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    int seq = 0;
    // Rows come in pairs sharing an invoice number: n = 0 is invoice I00000000 and n = 1 its
    // payment, n = 2 is I00000001, and so on. With an odd count the last invoice has no payment.
    for (int n = 0; n < lines; ++n) {
        const int invoiceNo = n / 2;
        char inv[16];
        std::snprintf(inv, sizeof inv, "I%08d", invoiceNo);
        // The offset runs from 0 to 359, so this date falls 365 to 6 days before the print date.
        // Invoice 10 with a draw of 3 gives 73, which is 292 days before it. A payment makes its
        // own draw, then moves 20 days on.
        const TDate date = kPrintDate - 365 + static_cast<TDate>((invoiceNo * 7 + rnd() % 5) % 360);
        const bool payment = n % 2 == 1;
        TransactionRow r;
        r.Car_client = ClientCode(client);
        r.Car_invoice = inv;
        r.Car_date = payment ? date + 20 : date;
        r.Car_type = payment ? "3" : "1";
        r.Car_du_date = date + 30;
        // Payments are negative, from 0 to -499.99. Invoices run from 10.00 to 665.35, because
        // rnd() gives at most 65535. This draw comes after the one for the date, and swapping the
        // two would change all the generated data.
        r.Car_amount = payment ? Currency::FromCents(-static_cast<std::int64_t>(rnd() % 50000))
                               : Currency::FromCents(1000 + static_cast<std::int64_t>(rnd() % 100000));
        r.Car_seq = ++seq;
        emit(r);
    }
}

// Builds the file from nothing: schema, then all rows inside one transaction, then the index. Any
// file left from an earlier run goes first, since CREATE TABLE would fail on existing tables.
void Generate(const std::filesystem::path& file, int clients, int lines) {
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.c_str(), &db), db, "open");
    // The journal mode has to be set before BEGIN, as SQLite does not switch to or from WAL inside
    // a transaction. The BEGIN that ends this script stays open over all the inserts and is closed
    // by the COMMIT further down, which avoids one commit per row.
    Check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                       "CREATE TABLE cli(Cli_code TEXT PRIMARY KEY, Cli_name TEXT, Cli_terr TEXT,"
                       " Cli_current_bal REAL, Cli_currency INTEGER);"
                       "CREATE TABLE car(Car_client TEXT, Car_invoice TEXT, Car_ref TEXT, Car_date INTEGER,"
                       " Car_type TEXT, Car_seq INTEGER PRIMARY KEY, Car_du_date INTEGER, Car_amount REAL,"
                       " Car_memo TEXT, Car_slsm TEXT, Car_pro_tax REAL, Car_fed_tax REAL, Car_user TEXT,"
                       " Car_stamp REAL);"
                       "CREATE TABLE ctrl(Ctrl_record_no INTEGER, Ctrl_ar_days1 INTEGER, Ctrl_ar_days2 INTEGER,"
                       " Ctrl_ar_days3 INTEGER, Ctrl_ar_days4 INTEGER, Ctrl_ar_days5 INTEGER);"
                       "INSERT INTO ctrl VALUES(1, 30, 60, 90, 120, 150);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db, "schema");
    sqlite3_stmt* cli = nullptr;
    sqlite3_stmt* car = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO cli VALUES(?,?,?,?,0)", -1, &cli, nullptr), db, "prepare");
    // Car_seq is not in the list, so SQLite numbers the rows itself, in insertion order over the
    // whole table. With 100 lines per client the second client starts at 101, while MakeClientRows
    // restarts at 1. The order within a client is the same either way.
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO car(Car_client,Car_invoice,Car_date,Car_type,Car_du_date,Car_amount,"
                             "Car_pro_tax,Car_fed_tax) VALUES(?,?,?,?,?,?,0,0)",
                             -1, &car, nullptr),
          db, "prepare");
    for (int c = 0; c < clients; ++c) {
        const std::string code = ClientCode(c);
        // SQLITE_TRANSIENT makes SQLite copy the text, which the temporary string in the next bind
        // needs. The literal "T1" outlives the statement and can be bound as static.
        sqlite3_bind_text(cli, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cli, 2, ("Client " + code).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cli, 3, "T1", -1, SQLITE_STATIC);
        sqlite3_bind_double(cli, 4, 1000.0 + c);
        Check(sqlite3_step(cli), db, "insert cli");
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(cli);
        MakeClientRows(c, lines, [&](const TransactionRow& r) {
            sqlite3_bind_text(car, 1, r.Car_client.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(car, 2, r.Car_invoice.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(car, 3, *r.Car_date);
            sqlite3_bind_text(car, 4, r.Car_type.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(car, 5, *r.Car_du_date);
            sqlite3_bind_double(car, 6, r.Car_amount.toDouble());
            Check(sqlite3_step(car), db, "insert car");
            sqlite3_reset(car);
        });
    }
    sqlite3_finalize(cli);
    sqlite3_finalize(car);
    // Building the index after the load sorts the rows once instead of updating the index on each
    // insert. Its columns match the WHERE and ORDER BY of the query in SqliteWalk, so a client's
    // rows can be read in order without a sort.
    Check(sqlite3_exec(db, "COMMIT; CREATE INDEX car_client ON car(Car_client, Car_invoice, Car_seq);", nullptr,
                       nullptr, nullptr),
          db, "index");
    // Both statements are finalized above because sqlite3_close refuses to close a connection that
    // still has open ones.
    sqlite3_close(db);
}

// Walks clients in code order and each client's rows in listing order.
class SqliteWalk {
public:
    // Both statements are prepared once and kept for the whole walk, so the cost of parsing SQL
    // does not grow with the number of clients.
    explicit SqliteWalk(const std::filesystem::path& file) {
        Check(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), db_, "open");
        Check(sqlite3_prepare_v2(db_,
                                 "SELECT Cli_code, Cli_terr, Cli_current_bal, Cli_currency FROM cli ORDER BY Cli_code",
                                 -1, &cli_, nullptr),
              db_, "prepare");
        Check(sqlite3_prepare_v2(db_,
                                 "SELECT Car_invoice, Car_date, Car_type, Car_du_date, Car_amount, Car_seq FROM car "
                                 "WHERE Car_client = ? ORDER BY Car_invoice, Car_seq",
                                 -1, &car_, nullptr),
              db_, "prepare");
    }
    ~SqliteWalk() {
        sqlite3_finalize(cli_);
        sqlite3_finalize(car_);
        sqlite3_close(db_);
    }
    // The cursor is shared and only moves forward: each step by a caller advances the walk, and
    // nothing here rewinds it. A second pass needs a new SqliteWalk.
    sqlite3_stmt* clients() const { return cli_; }
    // Restarts the one shared row query for another client, so rows of the previous client must be
    // finished with before this call. The reset has to come before the bind, which SQLite rejects
    // on a running statement.
    sqlite3_stmt* rowsOf(const unsigned char* code, int len) {
        sqlite3_reset(car_);
        sqlite3_bind_text(car_, 1, reinterpret_cast<const char*>(code), len, SQLITE_TRANSIENT);
        return car_;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* cli_ = nullptr;
    sqlite3_stmt* car_ = nullptr;
};

// The floor: every row read, every used column fetched, nothing computed.
std::uint64_t ReadFloor(const std::filesystem::path& file) {
    SqliteWalk walk(file);
    std::uint64_t touched = 0;
    sqlite3_stmt* cli = walk.clients();
    while (sqlite3_step(cli) == SQLITE_ROW) {
        // This pointer belongs to the client cursor and stays valid until that cursor steps again.
        // Stepping the separate row cursor below does not disturb it.
        const unsigned char* code = sqlite3_column_text(cli, 0);
        const int len = sqlite3_column_bytes(cli, 0);
        touched += static_cast<std::uint64_t>(sqlite3_column_bytes(cli, 1)) +
                   static_cast<std::uint64_t>(sqlite3_column_double(cli, 2)) +
                   static_cast<std::uint64_t>(sqlite3_column_int(cli, 3));
        sqlite3_stmt* car = walk.rowsOf(code, len);
        while (sqlite3_step(car) == SQLITE_ROW) {
            touched += static_cast<std::uint64_t>(sqlite3_column_bytes(car, 0)) + sqlite3_column_text(car, 0)[0] +
                       static_cast<std::uint64_t>(sqlite3_column_int(car, 1)) +
                       static_cast<std::uint64_t>(sqlite3_column_bytes(car, 2)) +
                       static_cast<std::uint64_t>(sqlite3_column_int(car, 3)) +
                       static_cast<std::uint64_t>(sqlite3_column_double(car, 4)) +
                       static_cast<std::uint64_t>(sqlite3_column_int(car, 5));
        }
    }
    return touched;
}

using ClientData = std::vector<std::pair<ClientRow, std::vector<TransactionRow>>>;

// Builds one row from the current position of the cursor. The query does not select the client
// code, so it is taken from the client. Column numbers follow the SELECT list in SqliteWalk and
// must change with it.
TransactionRow RowFrom(sqlite3_stmt* car, const ClientRow& client) {
    TransactionRow r;
    r.Car_client = client.Cli_code;
    r.Car_invoice.assign(reinterpret_cast<const char*>(sqlite3_column_text(car, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(car, 0)));
    // A NULL date leaves the field without a value, where sqlite3_column_int would have turned it
    // into day 0.
    if (sqlite3_column_type(car, 1) != SQLITE_NULL) r.Car_date = sqlite3_column_int(car, 1);
    r.Car_type.assign(reinterpret_cast<const char*>(sqlite3_column_text(car, 2)),
                      static_cast<std::size_t>(sqlite3_column_bytes(car, 2)));
    if (sqlite3_column_type(car, 3) != SQLITE_NULL) r.Car_du_date = sqlite3_column_int(car, 3);
    // Raw currency units are ten-thousandths: 12.34 becomes 123400. Rounding matters because a
    // decimal amount is seldom exact as a double, and truncation could lose one unit.
    r.Car_amount = Currency::FromRaw(std::llround(sqlite3_column_double(car, 4) * 10000.0));
    r.Car_seq = sqlite3_column_int(car, 5);
    return r;
}

// Reads the company into plain structs, client by client, through `source`.
class SqliteSource final : public ClientSource {
public:
    explicit SqliteSource(const std::filesystem::path& file) : walk_(file) {}
    // Rows are appended, so the caller must pass an empty vector or the previous client's rows
    // stay in front. Any step result other than a row ends the walk with false.
    bool next(ClientRow& client, std::vector<TransactionRow>& rows) override {
        sqlite3_stmt* cli = walk_.clients();
        if (sqlite3_step(cli) != SQLITE_ROW) return false;
        client.Cli_code.assign(reinterpret_cast<const char*>(sqlite3_column_text(cli, 0)),
                               static_cast<std::size_t>(sqlite3_column_bytes(cli, 0)));
        client.Cli_terr.assign(reinterpret_cast<const char*>(sqlite3_column_text(cli, 1)),
                               static_cast<std::size_t>(sqlite3_column_bytes(cli, 1)));
        client.Cli_current_bal = Currency::FromRaw(std::llround(sqlite3_column_double(cli, 2) * 10000.0));
        client.Cli_currency = sqlite3_column_int(cli, 3);
        sqlite3_stmt* car = walk_.rowsOf(reinterpret_cast<const unsigned char*>(client.Cli_code.data()),
                                         static_cast<int>(client.Cli_code.size()));
        while (sqlite3_step(car) == SQLITE_ROW) rows.push_back(RowFrom(car, client));
        return true;
    }

private:
    SqliteWalk walk_;
};

// Hands out rows already in memory; each row set is moved out once.
class MemorySource final : public ClientSource {
public:
    explicit MemorySource(ClientData data) : data_(std::move(data)) {}
    bool next(ClientRow& client, std::vector<TransactionRow>& rows) override {
        if (next_ >= data_.size()) return false;
        client = data_[next_].first;
        // Swapping hands over the whole vector without copying a row, which keeps the timed run
        // free of allocation here. The slot keeps whatever the caller passed in, so a source
        // serves one run only.
        rows.swap(data_[next_].second);
        ++next_;
        return true;
    }

private:
    ClientData data_;
    std::size_t next_ = 0;
};

// Keeps what a printed statement would show, so nothing is optimised away.
class SummingSink final : public StatementSink {
public:
    std::int64_t lines = 0, sum = 0;
    void clientStarted(const ClientRow&, const std::string&) override {}
    void line(const ClientRow&, const TransactionRow&, const LineFigures& f) override {
        ++lines;
        // Raw amounts and day counts are added together only to make a checksum. The value has no
        // unit, but equal input gives an equal sum.
        sum += f.car_balance.raw() + f.car_interest.raw() + f.car_days;
    }
    void clientFinished(const ClientRow&, const ClientTotals& t) override { sum += t.totalDue().raw(); }
};

// Returns each amount unchanged. The generated clients all have currency 0.
class NoConversion final : public AmountConverter {
public:
    Currency convert_amount(int, int, Currency amount) const override { return amount; }
};

// Everything one statement run needs. Members are constructed in the order declared, so options,
// formats and converter must stay above figures, which takes them as arguments.
struct Figures {
    FixedRunOptions options;
    ProcessValueFormats formats;
    NoConversion converter;
    StatementFigures figures{options, formats, converter, ControlValues{{30, 60, 90, 120}}};
    Figures() {
        // The date is written by the same formats object that is passed to figures, so the text
        // follows its date format.
        options.print_date = formats.formatDate(kPrintDate);
        options.interest_rate = "18";
    }
};

// Processor seconds of this process: unlike the wall clock, they do not grow
// with what else the machine is doing, so the ratios below hold on a busy one.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Returns the lowest time of the runs, as interference can only add to a measurement. Whatever f
// constructs and destroys is included in the time.
double BestOf(int runs, const std::function<void()>& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double t0 = CpuSeconds();
        f();
        best = std::min(best, CpuSeconds() - t0);
    }
    return best;
}

ClientData MakeMemoryData(int clients, int lines) {
    ClientData data;
    data.reserve(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
        ClientRow client{ClientCode(c), "T1", Currency::FromUnits(1000 + c), 0};
        std::vector<TransactionRow> rows;
        rows.reserve(static_cast<std::size_t>(lines));
        MakeClientRows(c, lines, [&](const TransactionRow& r) { rows.push_back(r); });
        // Puts the rows in listing order, as the query in SqliteWalk does for rows read from the
        // file.
        SortForListing(rows, 0);
        data.emplace_back(std::move(client), std::move(rows));
    }
    return data;
}

// Figures only, over a fresh copy of `data` each time (the copy is not timed).
double TimeFigures(const ClientData& data, SummingSink& sink) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        // The source takes its data by value, so this copies all of it. The copy is needed because
        // a run swaps the rows out, and it is made before the clock starts.
        MemorySource source(data);
        Figures f;
        // Clearing the sink on each run leaves it with the lines and sum of the last run, not the
        // total of three.
        sink = SummingSink{};
        const double t0 = CpuSeconds();
        RunStatements(f.figures, source, sink);
        best = std::min(best, CpuSeconds() - t0);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 100;
    const std::filesystem::path dir = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
    const std::filesystem::path file = dir / "bench_figures_norvane.db";
    // Multiplied as doubles, so large arguments cannot overflow an int. The defaults give
    // 2,000,000 lines, and 0.2 s over them is 100 ns per line.
    const double total = static_cast<double>(clients) * lines;

    const double t0 = CpuSeconds();
    Generate(file, clients, lines);
    std::printf("generated %d clients x %d transactions in %.1f processor s (%s)\n", clients, lines, CpuSeconds() - t0,
                file.c_str());

    std::uint64_t touched = 0;
    // The checksum adds up over the three runs. Printing it keeps the compiler from dropping the
    // reads.
    const double floor = BestOf(3, [&] { touched += ReadFloor(file); });
    std::printf("floor    read rows with the SQLite C API   %8.3f s  %7.1f ns/line  (checksum %llu)\n", floor,
                floor / total * 1e9, static_cast<unsigned long long>(touched % 1000));

    ClientData data;
    {
        SqliteSource source(file);
        ClientRow c;
        std::vector<TransactionRow> rows;
        while (source.next(c, rows)) {
            data.emplace_back(c, std::move(rows));
            // A moved-from vector has no guaranteed content, and next() appends, so it is set to
            // empty before the next client.
            rows = {};
        }
    }
    SummingSink sink;
    const double figures = TimeFigures(data, sink);
    std::printf("figures  statement run on rows in memory   %8.3f s  %7.1f ns/line  (%lld lines, sum %lld)\n", figures,
                figures / total * 1e9, static_cast<long long>(sink.lines), static_cast<long long>(sink.sum % 100000));
    // Frees the rows before the next measurement, which reads them from the file again.
    data = {};

    // Each run opens its own source, since a walk cannot be restarted. Opening the file and
    // preparing the queries are therefore part of this time, as they are in the floor.
    const double together = BestOf(3, [&] {
        SqliteSource source(file);
        Figures f;
        SummingSink s;
        RunStatements(f.figures, source, s);
    });
    std::printf("together read into rows and run figures    %8.3f s  %7.1f ns/line\n", together,
                together / total * 1e9);
    std::printf("figures / floor = %.2f  (goal: below 1)\n", figures / floor);
    std::filesystem::remove(file);
    // SQLite may leave these side files of WAL mode beside the database. Removing a file that does
    // not exist is not an error.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");

    const int growthLines = 1000000;
    SummingSink s1, s2;
    // Both calls make 1,000,000 lines, as 10,000 x 100 and 100 x 10,000, so the ratio of the two
    // times is also the ratio per line. Each data set is a temporary, freed before the next one is
    // built.
    const double small = TimeFigures(MakeMemoryData(growthLines / 100, 100), s1);
    const double large = TimeFigures(MakeMemoryData(growthLines / 10000, 10000), s2);
    std::printf(
        "growth   10000 clients x 100 lines: %6.1f ns/line; 100 clients x 10000 lines: %6.1f ns/line; "
        "ratio %.2f (linear: about 1)\n",
        small / growthLines * 1e9, large / growthLines * 1e9, large / small);
    return 0;
}
