#include "email_run_log.h"

#include <QDir>
#include <QFileInfo>

#include <fstream>
#include <sstream>

namespace norvane::sttm {

namespace {

constexpr int kFields = 7;

// Splits one CSV record; `in` may continue over line breaks inside quotes.
// Returns false at the end of the input.
bool ReadRecord(std::istream& in, std::vector<std::string>& fields, int& line, bool& wellFormed) {
    fields.clear();
    wellFormed = true;
    std::string field;
    bool quoted = false, any = false, afterQuote = false;
    for (int ch; (ch = in.get()) != EOF;) {
        any = true;
        const char c = static_cast<char>(ch);
        if (quoted) {
            if (c == '"') {
                if (in.peek() == '"') {
                    field += '"';
                    in.get();
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            afterQuote = false;
        } else if (c == '\n') {
            ++line;
            if (!field.empty() && field.back() == '\r') field.pop_back();
            fields.push_back(std::move(field));
            return true;
        } else if (c == '"' && field.empty() && !afterQuote) {
            quoted = true;
        } else {
            if (afterQuote && c != '\r') wellFormed = false;
            field += c;
        }
    }
    if (quoted) wellFormed = false;
    if (!any) return false;
    if (!field.empty() && field.back() == '\r') field.pop_back();
    fields.push_back(std::move(field));
    ++line;
    return true;
}

}  // namespace

std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

const char* EmailRunLog::Header() { return "time,client,address,outcome,reply,document_bytes,detail"; }

EmailRunLog::EmailRunLog(const QString& folder, const QDateTime& start) : folder_(folder), start_(start) {}

bool EmailRunLog::Open() {
    const QDir dir(folder_);
    const QString stem = QStringLiteral("stmtmail-") + start_.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        file_.setFileName(dir.filePath(n == 1 ? stem + ".csv" : stem + QStringLiteral("-%1.csv").arg(n)));
        // NewOnly: never append to another run's log, even one started this second.
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray header = QByteArray(Header()) + '\n';
            if (file_.write(header) != header.size() || !file_.flush()) return false;
            return true;
        }
        if (!QFileInfo::exists(file_.fileName())) return false;
    }
    return false;
}

bool EmailRunLog::Write(const EmailRunEntry& e) {
    if (failed_) return false;
    if (!file_.isOpen() && !Open()) {
        failed_ = true;
        return false;
    }
    const std::string row = CsvField(QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()) + ',' +
                            CsvField(e.code) + ',' + CsvField(e.address) + ',' + OutcomeWord(e.outcome) + ',' +
                            CsvField(e.reply) + ',' + std::to_string(e.documentBytes) + ',' + CsvField(e.detail) + '\n';
    if (file_.write(row.data(), static_cast<qint64>(row.size())) != static_cast<qint64>(row.size()) || !file_.flush()) {
        failed_ = true;
        return false;
    }
    return true;
}

std::vector<LoggedClient> ReadEmailRunLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("The run log \"" + path + "\" cannot be read.");
    auto damaged = [&](int line, const std::string& why) {
        return Exception("The file \"" + path + "\" is not an e-mail run log or is damaged (line " +
                         std::to_string(line) + ": " + why + ").");
    };
    std::vector<std::string> fields;
    int line = 0;
    bool wellFormed = true;
    if (!ReadRecord(in, fields, line, wellFormed)) throw damaged(1, "the file is empty");
    std::string header;
    for (std::size_t i = 0; i < fields.size(); ++i) header += (i ? "," : "") + fields[i];
    if (header != EmailRunLog::Header()) throw damaged(1, "not the header of a run log");
    std::vector<LoggedClient> out;
    for (;;) {
        const int first = line + 1;
        if (!ReadRecord(in, fields, line, wellFormed)) break;
        if (fields.size() == 1 && fields[0].empty()) continue;
        if (!wellFormed) throw damaged(first, "a quoted field is not closed properly");
        if (static_cast<int>(fields.size()) != kFields)
            throw damaged(first, std::to_string(fields.size()) + " fields where a row has " + std::to_string(kFields));
        LoggedClient c;
        c.time = fields[0];
        c.code = fields[1];
        c.address = fields[2];
        const auto outcome = OutcomeFromWord(fields[3]);
        if (!outcome) throw damaged(first, "unknown outcome \"" + fields[3] + "\"");
        c.outcome = *outcome;
        c.reply = fields[4];
        std::size_t used = 0;
        try {
            c.documentBytes = std::stoll(fields[5], &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (fields[5].empty() || used != fields[5].size() || c.documentBytes < 0)
            throw damaged(first, "document bytes \"" + fields[5] + "\" is not a number");
        c.detail = fields[6];
        if (c.code.empty()) throw damaged(first, "no client code");
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace norvane::sttm
