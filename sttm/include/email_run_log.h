#pragma once
// The e-mail run's log: one CSV file per run in the company folder, named
// stmtmail-YYYYMMDD-HHMMSS.csv after the run's start, so that every run can be
// audited on its own and no file grows from run to run. A header row, then one
// row per selected client, written as the run goes so that a run that stops
// half-way still accounts for the clients it reached:
//   time,client,address,outcome,reply,document_bytes,detail
#include <QDateTime>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

#include "email_run.h"

namespace norvane::sttm {

class EmailRunLog {
public:
    // Nothing is created until the first row. A run started in the same second
    // as another gets "-2", "-3", ... before ".csv".
    EmailRunLog(const QString& folder, const QDateTime& start);

    // False when the row could not be written (the disk is full, the folder is
    // read-only); the run goes on and says so at its end.
    bool Write(const EmailRunEntry& entry);
    bool Written() const { return file_.isOpen(); }
    bool Failed() const { return failed_; }
    QString Path() const { return file_.fileName(); }

    static const char* Header();

private:
    bool Open();

    QString folder_;
    QDateTime start_;
    QFile file_;
    bool failed_ = false;
};

struct LoggedClient {
    std::string time, code, address;
    EmailOutcome outcome = EmailOutcome::Failed;
    std::string reply;
    qint64 documentBytes = 0;
    std::string detail;
};

// Reads a run log back. Throws norvane::Exception, naming the file and the
// line, when it is not a log of this run or is damaged.
std::vector<LoggedClient> ReadEmailRunLog(const std::string& path);

// One CSV field as the log writes it: quoted when it holds a comma, a quote or
// a line break.
std::string CsvField(const std::string& value);

}  // namespace norvane::sttm
