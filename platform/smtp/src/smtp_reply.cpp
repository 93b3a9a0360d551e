/*
 * Finds one SMTP reply at the front of the bytes received so far, and reads the extensions out of
 * an EHLO reply. A scan keeps no state between calls, so each call reads its bytes again from the
 * start. ParseEhloReply works on the stored lines, from which the code and its separator are
 * already cut.
 */
#include "norvane/smtp/smtp_reply.h"

namespace norvane::smtp {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ReplyScan ScanReply(QByteArrayView received) {
    ReplyScan scan;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype nl = received.indexOf('\n', pos);
        if (nl < 0) {
            if (received.size() - pos > kMaxReplyLineBytes) scan.outcome = ReplyScan::Outcome::Endless;
            return scan;
        }
        QByteArrayView line = received.sliced(pos, nl - pos);
        pos = nl + 1;
        if (line.endsWith('\r')) line.chop(1);
        const bool wellFormed = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
                                (line.size() == 3 || line[3] == ' ' || line[3] == '-');
        const int code = wellFormed ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : 0;
        // Each line must repeat the first line's code: "250-SIZE" followed by "550 no" is
        // unreadable, and badLine keeps the second.
        if (!wellFormed || (!scan.reply.Lines.isEmpty() && code != scan.reply.Code) ||
            scan.reply.Lines.size() >= kMaxReplyLines) {
            scan.outcome = ReplyScan::Outcome::Unreadable;
            scan.badLine = line.toByteArray();
            return scan;
        }
        scan.reply.Code = code;
        scan.reply.Lines << (line.size() > 4 ? QString::fromUtf8(line.sliced(4)) : QString());
        // A space or a bare code ends the reply and a hyphen continues it; bytes after this line's
        // newline are not counted in consumed.
        if (line.size() == 3 || line[3] == ' ') {
            scan.outcome = ReplyScan::Outcome::Complete;
            scan.consumed = pos;
            return scan;
        }
    }
}

ServerExtensions ParseEhloReply(const SmtpReply& reply) {
    ServerExtensions offered;
    // The first line names the server; each further line is one extension.
    for (qsizetype i = 1; i < reply.Lines.size(); ++i) {
        // Upper case lets "auth plain" match too, giving AUTH and PLAIN.
        const QStringList words = reply.Lines[i].toUpper().split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        offered.Keywords << words.first();
        if (words.first() == QLatin1String("AUTH")) offered.AuthMechanisms << words.mid(1);
    }
    return offered;
}

}  // namespace norvane::smtp
