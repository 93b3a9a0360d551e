/*
 * Writes one CSV log for each e-mail run and reads such logs back. A log starts with a heading
 * record of name=value settings, then a column header, then one row per client. `Open` must
 * succeed before `Write`, which flushes each row as it is added. Reading goes from
 * `OpenRegularFile` through the bounded reader to `ReadEmailRunLog`, which checks each row and
 * hands it to a callback. Both directions share the heading mark, the column header and the
 * apostrophe guard, so a change to one side has to be matched on the other.
 */
#include "email_run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace norvane::sttm {

namespace {

// Must equal the number of columns in `Header()` and of cells that `Write` joins, since the reader
// refuses a row with any other count.
constexpr int kFields = 7;
// A server's reply or a reason longer than this is cut in the log, so that a
// row always reads back.
constexpr std::size_t kMaxCellBytes = 2000;

// Reads CSV records from a file descriptor, each at most `limit` bytes (line
// breaks inside quotes included), counting lines for messages.
class BoundedCsvReader {
public:
    // The descriptor is borrowed: the reader does not close it, so it has to stay open as long as
    // the reader is used.
    explicit BoundedCsvReader(int fd) : fd_(fd) {}

    struct TooLong {
        int line;
    };

    // The next record; false at the end of the input. Throws TooLong (with the
    // record's first line) when a record runs past the limit.
    bool Next(std::vector<std::string>& fields, bool& wellFormed, std::size_t limit) {
        fields.clear();
        wellFormed = true;
        firstLine_ = line_ + 1;
        std::string field;
        std::size_t taken = 0;
        bool quoted = false, any = false, afterQuote = false;
        for (int ch; (ch = Get()) != EOF;) {
            // Checked before the byte is stored, so a file with no line breaks cannot make the
            // field grow without bound.
            if (++taken > limit) throw TooLong{firstLine_};
            any = true;
            const char c = static_cast<char>(ch);
            if (quoted) {
                if (c == '"') {
                    // A doubled quote inside quotes stands for one quote, and a single one ends
                    // the quoted part: "a""b" reads as a"b.
                    if (Peek() == '"') {
                        field += '"';
                        Get();
                    } else {
                        quoted = false;
                        afterQuote = true;
                    }
                } else {
                    if (c == '\n') ++line_;
                    field += c;
                }
                continue;
            }
            if (c == ',') {
                fields.push_back(std::move(field));
                field.clear();
                afterQuote = false;
            } else if (c == '\n') {
                ++line_;
                // Drops the carriage return of a CRLF line ending, so files saved with either kind
                // of line ending give the same last field.
                if (!field.empty() && field.back() == '\r') field.pop_back();
                fields.push_back(std::move(field));
                return true;
            } else if (c == '"' && field.empty() && !afterQuote) {
                quoted = true;
            } else {
                // Text after a closing quote, as in "ab"c, marks the record as malformed, but
                // parsing goes on to the end of the record so the caller can name its line. A
                // carriage return is let through because it may belong to the line ending.
                if (afterQuote && c != '\r') wellFormed = false;
                field += c;
            }
        }
        // The input ended inside quotes, as when a row was only partly written.
        if (quoted) wellFormed = false;
        // After a final line break there is nothing left to read, so no extra empty record is
        // reported. A last record without a line break still counts and is returned below.
        if (!any) return false;
        if (!field.empty() && field.back() == '\r') field.pop_back();
        fields.push_back(std::move(field));
        ++line_;
        return true;
    }
    int FirstLine() const { return firstLine_; }

private:
    int Get() {
        if (pos_ == end_ && !Fill()) return EOF;
        // Going through unsigned char keeps a 0xFF byte at 255, so it cannot be mistaken for EOF.
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    // Refilling here loses nothing, because it happens only when every buffered byte has been
    // consumed. A doubled quote split across two reads is therefore still recognised.
    int Peek() {
        if (pos_ == end_ && !Fill()) return EOF;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    bool Fill() {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
            // A read interrupted by a signal has delivered nothing and is simply tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            pos_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
    }

    int fd_;
    char buffer_[16 * 1024];
    std::size_t pos_ = 0, end_ = 0;
    int line_ = 0, firstLine_ = 0;
};

// The limit applies to the raw text, before guarding and quoting add to it. If a three-byte
// character starts at offset 1999, offset 2000 is a continuation byte, so the cut moves back to
// 1999 and the whole character is left out.
std::string Cut(const std::string& text) {
    if (text.size() <= kMaxCellBytes) return text;
    std::size_t n = kMaxCellBytes;
    // Never in the middle of a UTF-8 character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n) + "…";
}

// The order matters: cutting last could remove the closing quote, and guarding last would put the
// apostrophe outside the quotes. The text =1,2 becomes '=1,2 and then "'=1,2".
std::string Cell(const std::string& text) { return CsvField(SpreadsheetSafe(Cut(text))); }

// Undoes `SpreadsheetSafe` by removing one leading apostrophe at most.
std::string Unguarded(std::string cell) {
    if (!cell.empty() && cell.front() == '\'') cell.erase(0, 1);
    return cell;
}

// The name and value are quoted together as one cell, so a comma or line break in a value does not
// split the setting.
std::string HeadingLine(const RunLogHeading& h) {
    std::string line = EmailRunLog::HeadingMark();
    line += ',' + CsvField("company=" + h.company);
    line += ',' + CsvField("location=" + h.location);
    for (const auto& [name, value] : h.options) line += ',' + CsvField(name + "=" + value);
    return line + '\n';
}

// Opens a file to read without waiting on it: a FIFO with no writer would
// otherwise block the open itself.
int OpenRegularFile(const std::string& path, const std::function<Exception(const std::string&)>& refused) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw Exception("The run log \"" + path + "\" cannot be read: " + std::strerror(errno) + ".");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Worked out before the descriptor is closed. If fstat itself failed, the zeroed `st`
        // makes this false and the general message is used.
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        throw refused(folder ? "it is a folder" : "it is not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// With a repeated name the first entry wins; nullopt means the option is absent, which differs
// from present but empty.
std::optional<std::string> RunLogHeading::Option(std::string_view name) const {
    for (const auto& [n, v] : options)
        if (n == name) return v;
    return std::nullopt;
}

std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Spreadsheets may take a cell starting with one of these characters as a formula. Text that
// already starts with an apostrophe gets another, so that `Unguarded` can strip one without
// asking: 'x is stored as ''x and reads back as 'x.
std::string SpreadsheetSafe(const std::string& text) {
    if (text.empty()) return text;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
        case '\'':
            return '\'' + text;
        default:
            return text;
    }
}

const char* EmailRunLog::Header() { return "time,client,address,outcome,reply,document_bytes,detail"; }
const char* EmailRunLog::HeadingMark() { return "norvane e-mail run log"; }

EmailRunLog::EmailRunLog(const QString& folder, const QDateTime& start, RunLogHeading heading)
    : folder_(folder), start_(start), heading_(std::move(heading)) {}

// Calling it again while the log is open does nothing and succeeds. Names are tried in turn,
// stem.csv, then stem-2.csv up to stem-999.csv, so runs started in the same second get separate
// files.
bool EmailRunLog::Open(std::string& why) {
    if (file_.isOpen()) return true;
    const QDir dir(folder_);
    const QString stem = QStringLiteral("stmtmail-") + start_.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString path = dir.filePath(n == 1 ? stem + ".csv" : stem + QStringLiteral("-%1.csv").arg(n));
        const QByteArray native = QFile::encodeName(path);
        // Exclusive and not through a link: a name already taken by anything,
        // a dangling link included, is passed over.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == ELOOP) continue;
            why = "the run log " + path.toStdString() + " cannot be created: " + std::strerror(errno);
            return false;
        }
        path_ = path;
        // From here `file_` owns the descriptor and closes it; only when this call fails must it
        // be closed by hand.
        if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            why = "the run log " + path.toStdString() + " cannot be written";
            return false;
        }
        const std::string head = HeadingLine(heading_) + Header() + '\n';
        if (file_.write(head.data(), static_cast<qint64>(head.size())) != static_cast<qint64>(head.size()) ||
            !file_.flush()) {
            why = "the run log " + path.toStdString() + " cannot be written: " + file_.errorString().toStdString();
            file_.close();
            // A log without its complete heading could not be read back, so the new file is
            // removed.
            QFile::remove(path);
            return false;
        }
        return true;
    }
    why = "no new run log can be named in " + folder_.toStdString();
    return false;
}

bool EmailRunLog::Write(const EmailRunEntry& e) {
    // Failure is permanent: after a short write the file may end in half a row, and another row
    // would be joined to it. Writing before `Open` also sets the flag.
    if (failed_ || !file_.isOpen()) {
        failed_ = true;
        return false;
    }
    const std::string row = CsvField(QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()) + ',' +
                            Cell(e.code) + ',' + Cell(e.address) + ',' + OutcomeWord(e.outcome) + ',' + Cell(e.reply) +
                            ',' + std::to_string(e.documentBytes) + ',' + Cell(e.detail) + '\n';
    if (file_.write(row.data(), static_cast<qint64>(row.size())) != static_cast<qint64>(row.size()) || !file_.flush()) {
        failed_ = true;
        return false;
    }
    return true;
}

// Rows reach the callback as they are read, so some may already have been delivered when a later
// row throws. A caller that needs all or nothing has to collect them first.
RunLogHeading ReadEmailRunLog(const std::string& path, const std::function<void(const LoggedClient&)>& row) {
    auto damaged = [&](int line, const std::string& why) {
        return Exception("The file \"" + path + "\" is not an e-mail run log or is damaged (line " +
                         std::to_string(line) + ": " + why + ").");
    };
    const int fd = OpenRegularFile(path, [&](const std::string& why) {
        return Exception("The file \"" + path + "\" is not an e-mail run log: " + why + ".");
    });
    // Closes the descriptor on every way out, including an exception thrown by the callback.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    BoundedCsvReader in(fd);
    std::vector<std::string> fields;
    bool wellFormed = true;
    RunLogHeading heading;
    try {
        if (!in.Next(fields, wellFormed, kRunLogHeadingBytes)) throw damaged(1, "the file is empty");
        if (fields.empty() || fields[0] != EmailRunLog::HeadingMark()) {
            std::string joined;
            for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "," : "") + fields[i];
            throw damaged(1, joined == EmailRunLog::Header()
                                 ? "a log of an earlier version, which does not name its company"
                                 : "not the heading of a run log");
        }
        for (std::size_t i = 1; i < fields.size(); ++i) {
            // Splits at the first equals sign, so a value may contain more of them: note=a=b gives
            // note and a=b.
            const auto eq = fields[i].find('=');
            if (eq == std::string::npos) throw damaged(1, "\"" + fields[i] + "\" is no setting of the heading");
            std::string name = fields[i].substr(0, eq), value = fields[i].substr(eq + 1);
            if (name == "company")
                heading.company = value;
            else if (name == "location")
                heading.location = value;
            else
                heading.options.emplace_back(std::move(name), std::move(value));
        }
        if (heading.company.empty()) throw damaged(1, "the heading names no company");
        if (!in.Next(fields, wellFormed, kRunLogHeadingBytes)) throw damaged(2, "no column header");
        std::string header;
        for (std::size_t i = 0; i < fields.size(); ++i) header += (i ? "," : "") + fields[i];
        if (header != EmailRunLog::Header()) throw damaged(2, "not the column header of a run log");
        for (;;) {
            if (!in.Next(fields, wellFormed, kRunLogRowBytes)) break;
            const int first = in.FirstLine();
            // A blank line reads as one empty field and is skipped.
            if (fields.size() == 1 && fields[0].empty()) continue;
            if (!wellFormed) throw damaged(first, "a quoted field is not closed properly");
            if (static_cast<int>(fields.size()) != kFields)
                throw damaged(first,
                              std::to_string(fields.size()) + " fields where a row has " + std::to_string(kFields));
            LoggedClient c;
            c.time = fields[0];
            c.code = Unguarded(fields[1]);
            c.address = Unguarded(fields[2]);
            const auto outcome = OutcomeFromWord(fields[3]);
            if (!outcome) throw damaged(first, "unknown outcome \"" + fields[3] + "\"");
            c.outcome = *outcome;
            c.reply = Unguarded(fields[4]);
            std::size_t used = 0;
            try {
                c.documentBytes = std::stoll(fields[5], &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // The whole cell must be used up: 12x stops after 2 of 3 characters and is refused. An
            // empty cell needs its own test, since 0 used would equal its size of 0; an
            // overflowing number ends here too, through the catch.
            if (fields[5].empty() || used != fields[5].size() || c.documentBytes < 0)
                throw damaged(first, "document bytes \"" + fields[5] + "\" is not a number");
            c.detail = Unguarded(fields[6]);
            if (c.code.empty()) throw damaged(first, "no client code");
            row(c);
        }
    } catch (const BoundedCsvReader::TooLong& t) {
        throw damaged(t.line, t.line <= 2
                                  ? "no heading within its first " + std::to_string(kRunLogHeadingBytes / 1024) + " KB"
                                  : "a row longer than " + std::to_string(kRunLogRowBytes / 1024) + " KB");
    }
    return heading;
}

// Returns the whole log or throws; rows collected before a damaged one are discarded with the
// exception, and so is the heading on success.
std::vector<LoggedClient> ReadEmailRunLog(const std::string& path) {
    std::vector<LoggedClient> out;
    ReadEmailRunLog(path, [&](const LoggedClient& c) { out.push_back(c); });
    return out;
}

}  // namespace norvane::sttm
