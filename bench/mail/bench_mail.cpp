// E-mail run of statements against the Print run to PDF of the same clients.
//
//   bench_mail [clients=2000] [lines per client=20] [work dir=/tmp]
//
// Builds a company (bench/common/statement_company.h: every client takes
// e-mailed statements), starts aiosmtpd on 127.0.0.1, and times in one process:
//   pdf    the statements of every client printed to one PDF file
//   email  the E-mail run: per client a report form, its ".doc" document with
//          the e-mail layout, one message over the run's one connection, the
//          document deleted again
// Prints statements per second for both, and how the e-mail run's time splits
// between writing the documents and sending them.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "DbEmailClientTable.h"
#include "EmailRun.h"
#include "SendMailDlg_u.h"
#include "mail_server.h"
#include "norvane/db/table.h"
#include "norvane/edit/message_box.h"
#include "sendmail_u.h"
#include "statement_company.h"
#include "statements_run.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace norvane;
using namespace norvane::sttm;

namespace {

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The statements screen as the run reads it, with the options of the bench.
class BenchScreen final : public EmailRunScreen {
public:
    BenchScreen(std::string folder, db::Table& cli) : folder_(std::move(folder)), clients_(cli) {}
    QWidget* Widget() override { return &widget_; }
    int Language() const override { return 1; }
    std::string Message(int line) const override { return "message " + std::to_string(line); }
    EmailSenderSettings SenderFields() const override {
        return {"Accounts receivable", "127.0.0.1", "ar@norvane.example", "Statement of account",
                "Please find your statement attached.\nThank you."};
    }
    std::string From_client() const override { return from; }
    std::string To_Client() const override { return to; }
    std::string Territory() const override { return {}; }
    std::string Min_bal() const override { return {}; }
    int ComboBox2() const override { return 0; }
    std::optional<Currency> ParseMoney(std::string_view) const override { return std::nullopt; }
    void SetClientRange(const std::string& code) override { from = to = code; }
    void ClearPrintDialog() override {}
    bool CheckParameters() override { return true; }
    void SetButtonsEnabled(bool) override {}
    void CloseScreen() override {}
    std::string CompanyFolder() const override { return folder_; }
    std::string PrinterIndex() const override { return "0"; }
    bool CompanyTableExists(const std::string& name) const override {
        db::Table t;
        t.SetDatabaseName(folder_);
        t.SetTableName(name);
        return t.Exists();
    }
    EmailClientTable& Clients() override { return clients_; }
    std::string from, to;

private:
    QWidget widget_;
    std::string folder_;
    DbEmailClientTable clients_;
};

// Each client's document through the statement report form with the e-mail
// layout, written as RTF the way the e-mail export writes it.
class BatchDocuments final : public StatementDocuments {
public:
    BatchDocuments(BenchScreen& screen, statements::BatchOptions base) : screen_(screen), base_(std::move(base)) {}
    void PrepareReport() override {}
    int ExportEmailStatement(const std::string& target) override {
        const auto t0 = Clock::now();
        statements::BatchOptions o = base_;
        o.fromClient = o.toClient = screen_.From_client();
        o.format = "rtf";
        o.emailLayout = true;
        o.output = target + ".doc";
        const int pages = statements::RunStatements(o).pages;
        exportSeconds += Since(t0);
        return pages;
    }
    int PrintPaperStatement(int) override { return 0; }
    void FreeReport() override {}
    double exportSeconds = 0;

private:
    BenchScreen& screen_;
    statements::BatchOptions base_;
};

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 20;
    const fs::path work = fs::path(argc > 3 ? argv[3] : "/tmp") / ("bench_mail_" + std::to_string(getpid()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QApplication app(qargc, argv);

    auto t0 = Clock::now();
    const std::string installation = (work / "inst").string();
    const std::string companyDir = bench::BuildStatementCompany(installation, work.string(), clients, lines);
    std::printf("bench_mail: %d clients x %d transactions, company built in %.1f s\n", clients, lines, Since(t0));

    statements::BatchOptions o;
    o.installation = installation;
    o.printDate = "30/11/2026";
    o.interestRate = "18";
    o.quiet = true;
    o.sessionId = 1;

    statements::BatchOptions pdf = o;
    pdf.output = (work / "statements.pdf").string();
    t0 = Clock::now();
    const statements::BatchResult printed = statements::RunStatements(pdf);
    const double pdfSeconds = Since(t0);

    auto server = testing::MailServer::StartAiosmtpd();
    db::Table cli;
    cli.SetDatabaseName(companyDir);
    cli.SetTableName("cli.DB");
    BenchScreen screen(companyDir, cli);
    BatchDocuments documents(screen, o);
    Tsendmail_frm mail;
    mail.Edit2->setText(QString::number(server->Port()));
    TSendMailDlg box;
    ui::ScriptedBoxes boxes;
    boxes.fallback = [](const ui::BoxRequest& r) { return (r.buttons & ui::No) ? ui::No : ui::Ok; };
    EmailRun run(screen, documents, &mail, &box);
    t0 = Clock::now();
    const auto result = run.Execute();
    const double emailSeconds = Since(t0);
    const int received = static_cast<int>(server->WaitForMessages(result ? result->sent : 0).size());

    std::printf("  pdf    %8.2f s  %8.1f statements/s  (%d clients, %d pages)\n", pdfSeconds,
                printed.clients / std::max(pdfSeconds, 1e-9), printed.clients, printed.pages);
    if (result) {
        std::printf("  email  %8.2f s  %8.1f statements/s  (%d sent, %d failed, %d received; documents %.2f s,"
                    " sending and the rest %.2f s)\n",
                    emailSeconds, result->sent / std::max(emailSeconds, 1e-9), result->sent, result->failed,
                    received, documents.exportSeconds, emailSeconds - documents.exportSeconds);
    } else {
        std::printf("  email  the run did not start\n");
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
