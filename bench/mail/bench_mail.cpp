// The e-mail run of statements beside the batch per-client export and a plain
// sender, in one run over the same clients.
//
//   bench_mail [clients=2000] [lines per client=20] [work dir=/tmp]
//
// Builds a company (bench/common/statement_company.h: every client takes
// e-mailed statements), starts aiosmtpd on 127.0.0.1, and times in one process:
//   batch    norvane-statements --per-client --format rtf --email-layout: one
//            RTF document per client, the documents the e-mail run attaches
//   email    norvane-statements --email: the statements screen's e-mail run,
//            its time split between making the documents and sending them
//   smtplib  Python's smtplib sending the messages the e-mail run sent, read
//            back from the server's mailbox, over one connection to the same
//            server (smtplib_send.py)
// Prints wall and processor seconds of each, per client, and the ratios the
// e-mail run is held to: documents against the batch export, sending against
// smtplib.
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "email_job.h"
#include "email_run.h"
#include "mail_server.h"
#include "run_time.h"
#include "statement_company.h"
#include "statements_run.h"

namespace fs = std::filesystem;
using namespace norvane;

namespace {

using benchtime::Now;
using benchtime::Time;
using benchtime::Timed;

// Puts the sender settings into the installation's [Settings] section.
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
                   "Email Stmt Message=Please find your statement attached.\\nThank you.\n";
        }
    }
    std::ofstream(ini, std::ios::trunc) << out;
}

void Row(const char* name, const Timed& t, int clients) {
    const double n = std::max(clients, 1);
    std::printf("  %-18s %8.2f s wall %8.2f s cpu   %7.2f ms wall %7.2f ms cpu a client\n", name, t.wall, t.cpu,
                1000 * t.wall / n, 1000 * t.cpu / n);
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 20;
    const fs::path work = fs::path(argc > 3 ? argv[3] : "/tmp") / ("bench_mail_" + std::to_string(getpid()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QApplication app(qargc, argv);

    const double t0 = Now(CLOCK_MONOTONIC);
    const std::string installation = (work / "inst").string();
    bench::BuildStatementCompany(installation, work.string(), clients, lines);
    std::printf("bench_mail: %d clients x %d transactions, company built in %.1f s\n", clients, lines,
                Now(CLOCK_MONOTONIC) - t0);

    statements::BatchOptions o;
    o.installation = installation;
    o.printDate = "30/11/2026";
    o.interestRate = "18";
    o.quiet = true;
    o.sessionId = 1;

    // The batch export of the same documents.
    statements::BatchOptions batch = o;
    batch.perClient = true;
    batch.format = "rtf";
    batch.emailLayout = true;
    batch.output = (work / "batch").string();
    statements::BatchResult exported;
    const Timed batchTime = Time([&] { exported = statements::RunStatements(batch); });

    // The e-mail run, through the command's own job. The server keeps its
    // mailbox in memory when it can: its fsync of each message would
    // otherwise wait on the disk journal that the run's own document files
    // also fill, and the comparison is between the senders, not the disk.
    const QByteArray tmp = qgetenv("TMPDIR");
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) qputenv("TMPDIR", "/dev/shm");
    auto server = testing::MailServer::StartAiosmtpd();
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    SetMailSettings(fs::path(installation) / "norvane.ini", server->Port());
    statements::BatchOptions email = o;
    email.email = true;
    std::ostringstream out, err;
    sttm::EmailRunResult result;
    statements::EmailJobIo io{out, err, false, true, {}, &result};
    int status = -1;
    const Timed emailTime = Time([&] { status = statements::RunEmailJob(email, io); });
    const QStringList received = server->WaitForMessages(result.sent);
    if (status != 0 || static_cast<std::size_t>(result.sent) != exported.files.size() ||
        received.size() != result.sent) {
        std::printf("  the e-mail run did not send every statement: status %d, %d sent of %zu, %lld received\n%s",
                    status, result.sent, exported.files.size(), static_cast<long long>(received.size()),
                    err.str().c_str());
        return 1;
    }

    // The plain sender: the same messages, over one connection, to the same server.
    const fs::path list = work / "messages.txt";
    {
        std::ofstream f(list);
        for (const QString& m : received) f << m.toStdString() << "\n";
    }
    QProcess python;
    python.start("/usr/bin/python3", {QStringLiteral(NORVANE_BENCH_MAIL_DIR "/smtplib_send.py"),
                                      QString::number(server->Port()), QString::fromStdString(list.string())});
    python.waitForFinished(-1);
    const QStringList plain = QString::fromUtf8(python.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    if (python.exitCode() != 0 || plain.size() != 3 || plain[2].toInt() != result.sent) {
        std::printf("  smtplib_send.py failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const Timed smtplibTime{plain[0].toDouble(), plain[1].toDouble()};

    const Timed documents{result.times.documents, result.times.documentsCpu};
    const Timed sending{result.times.sending, result.times.sendingCpu};
    std::printf("  %d statements, %d pages\n", static_cast<int>(exported.files.size()), exported.pages);
    Row("batch rtf export", batchTime, result.sent);
    Row("e-mail run", emailTime, result.sent);
    Row("  documents", documents, result.sent);
    Row("  sending", sending, result.sent);
    Row("smtplib sending", smtplibTime, result.sent);
    std::printf("  documents / batch export: %.2f wall, %.2f cpu (goal at most 2)\n",
                documents.wall / std::max(batchTime.wall, 1e-9), documents.cpu / std::max(batchTime.cpu, 1e-9));
    std::printf("  sending / smtplib:        %.2f wall, %.2f cpu (goal at most 1.5, wall)\n",
                sending.wall / std::max(smtplibTime.wall, 1e-9), sending.cpu / std::max(smtplibTime.cpu, 1e-9));
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
