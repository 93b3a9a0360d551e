// The whole month-end of a company: the statement data CSV of every client,
// one PDF of the clients who take paper statements, and the e-mail run to the
// others, beside the PDF run of every client alone and a plain sender.
//
//   bench_monthend [clients=10000] [lines per client=20] [work dir=/tmp] [--sqlite-only]
//
// Builds a company of `clients` clients x `lines` transactions on SQLite
// (bench/common/statement_company.h) where every second client takes paper
// statements (territory PAP) and the others e-mail (territory MTL), then the
// same company on a PostgreSQL server the bench starts (the tests' script), and
// runs the month-end on each. Starts a
// relay on 127.0.0.1 that answers every message and keeps none
// (discard_smtpd.py), and times in one process:
//   pdf       norvane-statements: one PDF of every client
//   csv       norvane-statements --format csv: the statement data of every client
//   paper     norvane-statements --territory PAP: one PDF of the paper clients
//   email     norvane-statements --email with "Email Connections" 4
//   smtplib   Python's smtplib sending the run's messages (samples kept by the
//             relay, taken in turn) over one connection; at most 20,000 are
//             sent and the time scaled to the run's count
// The month-end is csv + paper + email. The last line reads
//   email/smtplib R, monthend/pdf M, anon MB A
// for the company in a folder, A the process's peak anonymous memory over that
// run, sampled every 20 ms.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "email_job.h"
#include "email_run.h"
#include "run_time.h"
#include "server_statement_company.h"
#include "statement_company.h"
#include "statements_run.h"

namespace fs = std::filesystem;
using namespace norvane;

namespace {

using benchtime::Now;
using benchtime::Time;
using benchtime::Timed;

long AnonKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    }
    return 0;
}

// The peak anonymous memory of the process while it lives.
class AnonPeak {
public:
    AnonPeak()
        : thread_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), AnonKb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~AnonPeak() {
        stop_ = true;
        thread_.join();
    }
    double Mb() const { return static_cast<double>(std::max(peak_.load(), AnonKb())) / 1024.0; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

// Every second client takes paper statements, in a territory of its own.
void SplitPaperAndEmail(const std::string& companyDir) {
    sqlite3* db = nullptr;
    if (sqlite3_open((companyDir + "/norvane.db").c_str(), &db) != SQLITE_OK) std::exit(1);
    bench::Exec(db,
                "UPDATE cli SET Cli_email_statement = 0, Cli_terr = 'PAP' "
                "WHERE CAST(substr(Cli_code, 2) AS INTEGER) % 2 = 1");
    sqlite3_close(db);
}

void SetMailSettings(const fs::path& ini, int port) {
    std::ifstream in(ini);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string out, line;
    std::istringstream lines(text.str());
    while (std::getline(lines, line)) {
        if (line.rfind("Email ", 0) == 0) continue;
        out += line + "\n";
        if (line == "[Settings]") {
            out += "Email User=Accounts receivable\nEmail Host=127.0.0.1\nEmail Port=" + std::to_string(port) +
                   "\nEmail Return=ar@norvane.example\nEmail Stmt Subject=Statement of account\n"
                   "Email Stmt Message=Please find your statement attached.\\nThank you.\nEmail Connections=4\n";
        }
    }
    std::ofstream(ini, std::ios::trunc) << out;
}

int FreePort() {
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toInt();
}

void Row(const char* name, const Timed& t, int clients) {
    const double n = std::max(clients, 1);
    std::printf("  %-22s %9.2f s wall %9.2f s cpu   %7.3f ms wall %7.3f ms cpu a client\n", name, t.wall, t.cpu,
                1000 * t.wall / n, 1000 * t.cpu / n);
}

struct Figures {
    double r = 0, m = 0;
    bool ok = false;
};

// The month-end of the installation's company, every stage timed, to a relay
// of its own; rows printed under `label`.
Figures MonthEnd(const char* label, const std::string& installation, const fs::path& work, int clients) {
    const fs::path kept = work / (std::string("kept-") + label);
    fs::create_directories(kept);
    QProcess relay;
    const int port = FreePort();
    relay.start("/usr/bin/python3", {QStringLiteral(NORVANE_BENCH_MONTHEND_DIR "/discard_smtpd.py"),
                                     QString::number(port), QString::fromStdString(kept.string()), "200"});
    if (!relay.waitForReadyRead(30000) || !relay.readLine().startsWith("ready")) {
        std::printf("  the relay did not start: %s\n", relay.readAllStandardError().constData());
        return {};
    }
    SetMailSettings(fs::path(installation) / "norvane.ini", port);

    statements::BatchOptions o;
    o.installation = installation;
    o.printDate = "30/11/2026";
    o.interestRate = "18";
    o.quiet = true;
    o.sessionId = 1;

    statements::BatchOptions pdf = o;
    pdf.output = (work / "all.pdf").string();
    statements::BatchResult all;
    const Timed pdfTime = Time([&] { all = statements::RunStatements(pdf); });

    statements::BatchOptions csv = o;
    csv.format = "csv";
    csv.output = (work / "data.csv").string();
    const Timed csvTime = Time([&] { statements::RunStatements(csv); });

    statements::BatchOptions paper = o;
    paper.territory = "PAP";
    paper.output = (work / "paper.pdf").string();
    statements::BatchResult printed;
    const Timed paperTime = Time([&] { printed = statements::RunStatements(paper); });

    statements::BatchOptions email = o;
    email.email = true;
    std::ostringstream out, err;
    sttm::EmailRunResult result;
    statements::EmailJobIo io{out, err, false, true, {}, &result};
    int status = -1;
    const Timed emailTime = Time([&] { status = statements::RunEmailJob(email, io); });

    relay.closeWriteChannel();
    relay.waitForFinished(60000);
    const int received = QString::fromUtf8(relay.readAllStandardOutput()).trimmed().toInt();
    const int expected = clients / 2;
    if (status != 0 || result.sent != expected || received != result.sent) {
        std::printf("  the e-mail run did not send every statement: status %d, %d sent of %d, %d received\n%s", status,
                    result.sent, expected, received, err.str().c_str());
        return {};
    }

    // The plain sender, on a relay of its own.
    QProcess relay2;
    const int port2 = FreePort();
    relay2.start("/usr/bin/python3", {QStringLiteral(NORVANE_BENCH_MONTHEND_DIR "/discard_smtpd.py"),
                                      QString::number(port2), QString::fromStdString((work / "none").string()), "0"});
    relay2.waitForReadyRead(30000);
    relay2.readLine();
    const fs::path list = work / "messages.txt";
    {
        std::ofstream f(list);
        for (const auto& entry : fs::directory_iterator(kept)) f << entry.path().string() << "\n";
    }
    const int plainCount = std::min(result.sent, 20000);
    QProcess python;
    python.start("/usr/bin/python3",
                 {QStringLiteral(NORVANE_BENCH_MONTHEND_DIR "/smtplib_rate.py"), QString::number(port2),
                  QString::fromStdString(list.string()), QString::number(plainCount)});
    python.waitForFinished(-1);
    relay2.closeWriteChannel();
    relay2.waitForFinished(60000);
    const QStringList plain = QString::fromUtf8(python.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    if (python.exitCode() != 0 || plain.size() != 3) {
        std::printf("  smtplib_rate.py failed: %s\n", python.readAllStandardError().constData());
        return {};
    }
    const double scale = static_cast<double>(result.sent) / std::max(plainCount, 1);
    const Timed smtplibTime{plain[0].toDouble() * scale, plain[1].toDouble() * scale};

    const Timed monthEnd{csvTime.wall + paperTime.wall + emailTime.wall, csvTime.cpu + paperTime.cpu + emailTime.cpu};
    std::printf("  %s: %d statements, %d pages in the PDF of all; %d paper statements\n", label, all.clients, all.pages,
                printed.clients);
    Row("pdf of all", pdfTime, clients);
    Row("csv of all", csvTime, clients);
    Row("pdf of the paper ones", paperTime, printed.clients);
    Row("e-mail run", emailTime, result.sent);
    Row("  documents", {result.times.documents, result.times.documentsCpu}, result.sent);
    Row("  sending (all threads)", {result.times.sending, result.times.sendingCpu}, result.sent);
    Row("smtplib, 1 connection", smtplibTime, result.sent);
    Row("month-end", monthEnd, clients);
    Figures f;
    f.r = emailTime.wall / std::max(smtplibTime.wall, 1e-9);
    f.m = monthEnd.wall / std::max(pdfTime.wall, 1e-9);
    f.ok = true;
    std::printf("  %s: email/smtplib %.2f (goal at most 0.4), monthend/pdf %.2f (goal at most 1.3)\n", label, f.r, f.m);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 20;
    const fs::path work = fs::path(argc > 3 ? argv[3] : "/tmp") / ("bench_monthend_" + std::to_string(getpid()));
    const bool withServer = !(argc > 4 && std::string(argv[4]) == "--sqlite-only");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QApplication app(qargc, argv);
    AnonPeak anon;
    fs::create_directories(work);
    // A server company's run log goes to the current folder.
    fs::current_path(work);

    double t0 = Now(CLOCK_MONOTONIC);
    const std::string installation = (work / "inst").string();
    const std::string companyDir = bench::BuildStatementCompany(installation, work.string(), clients, lines);
    SplitPaperAndEmail(companyDir);
    std::printf("bench_monthend: %d clients x %d transactions (half e-mail), SQLite company built in %.1f s\n", clients,
                lines, Now(CLOCK_MONOTONIC) - t0);
    const Figures local = MonthEnd("SQLite", installation, work, clients);
    if (!local.ok) return 1;
    const double anonMb = anon.Mb();

    if (withServer) {
        // The server runs as its own system user when we are root.
        const std::string serverFolder = (work / "pg").string();
        fs::permissions(work, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        if (std::system((std::string(NORVANE_PG_SERVER_SCRIPT) + " start " + serverFolder + " >/dev/null").c_str()) !=
            0) {
            std::printf("bench_monthend: the PostgreSQL server did not start\n");
            return 2;
        }
        std::string host;
        for (char ch : serverFolder) host += ch == '/' ? std::string("%2F") : std::string(1, ch);
        const std::string uri = "postgresql://postgres@" + host + "/norvane";
        t0 = Now(CLOCK_MONOTONIC);
        PGconn* raw = plainpg::Connect(uri);
        admin::DemoOptions demo;
        demo.directory = (work / "server").string();
        demo.programDir = work.string();
        demo.resourceDir = NORVANE_RESOURCE_DIR;
        demo.clients = 3;
        demo.dataRoot = uri;
        admin::BuildDemo(demo);
        db::Session::Default().DropTemporaryDatabases();
        bench::FillServerCompany(raw, "data1", clients, lines);
        plainpg::Exec(raw,
                      "UPDATE \"data1\".cli SET \"Cli_email_statement\" = false, \"Cli_terr\" = 'PAP' "
                      "WHERE CAST(substr(\"Cli_code\", 2) AS INTEGER) % 2 = 1");
        PQfinish(raw);
        std::printf("bench_monthend: the same company on PostgreSQL built in %.1f s\n", Now(CLOCK_MONOTONIC) - t0);
        const Figures server = MonthEnd("PostgreSQL", demo.directory, work, clients);
        db::Session::Default().DropTemporaryDatabases();
        if (std::system((std::string(NORVANE_PG_SERVER_SCRIPT) + " stop " + serverFolder + " >/dev/null").c_str()) != 0)
            std::printf("bench_monthend: stopping the server failed\n");
        if (!server.ok) return 1;
    }
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(work, ec);
    // The figures of the company in a folder; the peak memory is that run's.
    std::printf("email/smtplib %.2f, monthend/pdf %.2f, anon MB %.1f\n", local.r, local.m, anonMb);
    return 0;
}
