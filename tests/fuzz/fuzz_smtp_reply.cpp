// What a mail server answers comes from another machine: any bytes must read as
// replies, "wait for more" or a refusal, never a crash, and a reply once whole
// must not change when more bytes arrive after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "norvane/smtp/smtp_reply.h"

using norvane::smtp::ReplyScan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArrayView received(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Read reply after reply, as the client does on one connection.
    QByteArrayView rest = received;
    for (;;) {
        const ReplyScan scan = norvane::smtp::ScanReply(rest);
        if (scan.outcome != ReplyScan::Outcome::Complete) break;
        if (scan.consumed <= 0 || scan.consumed > rest.size()) std::abort();
        if (scan.reply.Code < 0 || scan.reply.Code > 999 || scan.reply.Lines.isEmpty() ||
            scan.reply.Lines.size() > norvane::smtp::kMaxReplyLines) {
            std::abort();
        }
        // Every line of the reply carries the reply's own code.
        const QByteArray code = QByteArray::number(scan.reply.Code).rightJustified(3, '0');
        for (qsizetype at = 0; at < scan.consumed; at = rest.indexOf('\n', at) + 1) {
            if (!rest.sliced(at).startsWith(code)) std::abort();
        }
        (void)scan.reply.Text();
        (void)norvane::smtp::ParseEhloReply(scan.reply);
        rest = rest.sliced(scan.consumed);
    }
    // The same bytes cut in two: a reply whole in the first part is the same reply.
    if (size > 0) {
        const qsizetype cut = static_cast<qsizetype>(data[0]) * static_cast<qsizetype>(size) / 256;
        const ReplyScan part = norvane::smtp::ScanReply(received.first(cut));
        if (part.outcome == ReplyScan::Outcome::Complete) {
            const ReplyScan whole = norvane::smtp::ScanReply(received);
            if (whole.outcome != ReplyScan::Outcome::Complete || whole.consumed != part.consumed ||
                whole.reply.Code != part.reply.Code || whole.reply.Lines != part.reply.Lines) {
                std::abort();
            }
        }
    }
    return 0;
}
