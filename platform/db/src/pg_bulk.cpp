// Bulk loading onto a PostgreSQL server: rows go as COPY data in batches of a
// few megabytes, each batch one COPY behind the transaction's savepoint, in
// place of a statement and its round trips a row. Memory stays that of one
// batch however many rows are loaded. The AutoInc counter is read (and held
// locked) once and written back at the end, as the row path moves it.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bulk_sink.h"
#include "norvane/db/errors.h"
#include "pg_connection.h"

namespace norvane::db {

namespace {

constexpr std::size_t kBatchBytes = 4u << 20;
constexpr std::size_t kBatchRows = 50000;
constexpr std::size_t kChunk = 1u << 20;  // bytes handed to libpq at a time

// Text as COPY's text format reads it: backslash, tab, newline and carriage
// return escaped, everything else as it is.
void AppendEscaped(std::string& out, const std::string& s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && *p != '\\' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
        out.append(run, p);
        if (p == end) break;
        switch (*p) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += "\\r";
                break;
        }
        ++p;
    }
}

// The row of a COPY an error names ("COPY car, line 5, column ..."), from 1; 0 when none.
std::size_t CopyLine(const PGresult* r) {
    const char* context = r ? PQresultErrorField(r, PG_DIAG_CONTEXT) : nullptr;
    if (!context) return 0;
    const char* at = std::strstr(context, ", line ");
    if (!at) return 0;
    return static_cast<std::size_t>(std::strtoull(at + 7, nullptr, 10));
}

class PgBulk final : public BulkSink {
public:
    PgBulk(PgConnection& c, const TableInfo& info, std::string table) : c_(c), info_(info), table_(std::move(table)) {
        std::string cols;
        for (const auto& f : info_.def.fields) {
            cols += (cols.empty() ? "" : ", ") + Quote(f.name);
            autoInc_ = autoInc_ || f.type == FieldType::AutoInc;
        }
        copy_ = "COPY " + c_.schemaQ() + "." + Quote(info_.key) + " (" + cols + ") FROM STDIN";
        if (autoInc_)
            c_.writeBlock(table_, [&] {
                PgConnection::Result r =
                    c_.run("SELECT autoinc_next FROM " + c_.schemaQ() + "._nv_tables WHERE key = $1 FOR UPDATE",
                           {info_.key}, table_, code::kRecordLocked);
                if (r.rows()) next_ = written_ = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
            });
    }

    void add(Row& row, std::int64_t tag) override {
        const auto& fields = info_.def.fields;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) batch_ += '\t';
            Value& v = row[i];
            if (fields[i].type == FieldType::AutoInc) {
                // The counter moves past a given number, so that later rows never reuse it.
                const std::int64_t value = v.isNull() ? next_ : v.asInt();
                next_ = std::max(next_, value + 1);
                v.setInt(value);
            }
            if (v.isNull())
                batch_ += "\\N";
            else if (const std::string* text = v.textIf())
                AppendEscaped(batch_, *text);
            else
                batch_ += *PgText(v, fields[i].type);
        }
        batch_ += '\n';
        tags_.push_back(tag);
        if (batch_.size() >= kBatchBytes || tags_.size() >= kBatchRows) send();
    }

    void flush() override {
        send();
        if (!autoInc_ || next_ == written_) return;
        c_.writeBlock(table_, [&] {
            c_.run("UPDATE " + c_.schemaQ() + "._nv_tables SET autoinc_next = $2 WHERE key = $1",
                   {info_.key, std::to_string(next_)}, table_, code::kRecordLocked);
        });
        written_ = next_;
    }

private:
    void send() {
        if (tags_.empty()) return;
        c_.writeBlock(table_, [&] {
            PGconn* raw = c_.raw();
            PGresult* r = PQexec(raw, copy_.c_str());
            if (!r || PQresultStatus(r) != PGRES_COPY_IN) c_.fail(r, table_, code::kRecordLocked);
            PQclear(r);
            bool sent = true;
            for (std::size_t at = 0; sent && at < batch_.size(); at += kChunk)
                sent =
                    PQputCopyData(raw, batch_.data() + at, static_cast<int>(std::min(kChunk, batch_.size() - at))) == 1;
            sent = PQputCopyEnd(raw, sent ? nullptr : "the rows could not be sent") == 1 && sent;
            r = PQgetResult(raw);
            while (PGresult* more = PQgetResult(raw)) PQclear(more);
            if (!sent || !r || PQresultStatus(r) != PGRES_COMMAND_OK) {
                const std::size_t line = CopyLine(r);
                if (line >= 1 && line <= tags_.size()) failedTag = tags_[line - 1];
                c_.fail(r, table_, code::kRecordLocked);
            }
            PQclear(r);
        });
        batch_.clear();
        tags_.clear();
        // A batch grown far past its size (a huge memo) gives its memory back.
        if (batch_.capacity() > 4 * kBatchBytes) batch_.shrink_to_fit();
    }

    PgConnection& c_;
    const TableInfo& info_;
    std::string table_, copy_, batch_;
    std::vector<std::int64_t> tags_;
    bool autoInc_ = false;
    std::int64_t next_ = 1, written_ = 1;
};

}  // namespace

std::unique_ptr<BulkSink> PgConnection::bulkSink(const TableInfo& info, const std::string& table) {
    return std::make_unique<PgBulk>(*this, info, table);
}

}  // namespace norvane::db
