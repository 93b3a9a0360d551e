#pragma once
// The e-mail run's log: one CSV file per run, named stmtmail-YYYYMMDD-HHMMSS.csv
// after the run's start, so that every run can be audited on its own and no
// file grows from run to run. A heading line names the company the run was for
// and its options, then a column header, then one row per selected client,
// written as the run goes so that a run that stops half-way still accounts for
// the clients it reached:
//   norvane e-mail run log,company=1,location=/var/lib/norvane/data/1,from=,...
//   time,client,address,outcome,reply,document_bytes,detail
//
// Text cells that a spreadsheet would read as a formula (a leading "=", "+",
// "-", "@", tab or carriage return) get a leading apostrophe, and so does a cell
// that starts with an apostrophe itself, so the reader takes exactly one off
// and gets the text back as it was.
#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "email_run.h"

namespace norvane::sttm {

// What a run log says about its run: the company (its code, and where it
// lives, without login or password) and the run's options by name.
struct RunLogHeading {
    std::string company;
    std::string location;
    std::vector<std::pair<std::string, std::string>> options;

    std::optional<std::string> Option(std::string_view name) const;
};

class EmailRunLog {
public:
    EmailRunLog(const QString& folder, const QDateTime& start, RunLogHeading heading);

    // Creates the file and writes its heading. The name is always a new file:
    // never another run's log, never through a symbolic link (a run started
    // in the same second as another, or a name already taken by anything,
    // gets "-2", "-3", ... before ".csv"). False, with why, when no log can
    // be made: the run must then send nothing.
    bool Open(std::string& why);
    // False when the row could not be written (the disk is full); the run
    // goes on and says so at its end.
    bool Write(const EmailRunEntry& entry);
    bool Written() const { return file_.isOpen(); }
    bool Failed() const { return failed_; }
    QString Path() const { return path_; }

    static const char* Header();
    static const char* HeadingMark();

private:
    QString folder_;
    QDateTime start_;
    RunLogHeading heading_;
    QFile file_;
    QString path_;
    bool failed_ = false;
};

struct LoggedClient {
    std::string time, code, address;
    EmailOutcome outcome = EmailOutcome::Failed;
    std::string reply;
    qint64 documentBytes = 0;
    std::string detail;
};

// The most a run log's heading and column header may take, and the longest
// row: a file that holds more is not one of our logs (the log itself shortens
// what a server replied to fit).
inline constexpr std::size_t kRunLogHeadingBytes = 8 * 1024;
inline constexpr std::size_t kRunLogRowBytes = 64 * 1024;

// Reads a run log back, row by row, after its heading. Only a regular file is
// read (a FIFO, a device or a folder is refused before anything is read).
// Throws norvane::Exception, naming the file and the line, when it is not a
// log of this program or is damaged.
RunLogHeading ReadEmailRunLog(const std::string& path, const std::function<void(const LoggedClient&)>& row);
std::vector<LoggedClient> ReadEmailRunLog(const std::string& path);

// One CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& value);
// A text cell as a spreadsheet may safely open it (see above).
std::string SpreadsheetSafe(const std::string& text);

}  // namespace norvane::sttm
