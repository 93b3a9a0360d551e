#pragma once
// Reading what an SMTP server answers, apart from the socket that brings it.
//
// A reply is one or more lines "CCC-text" ending with a line "CCC text" (or a
// bare "CCC"), every line with the same three-digit code, each ended by LF or
// CRLF. The reader takes the bytes received so far and says whether they begin
// with a whole reply, need more bytes, or cannot be a reply at all; it keeps no
// state, so the caller keeps the unread bytes and asks again when more arrive.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace norvane::smtp {

struct SmtpReply {
    int Code = 0;
    QStringList Lines;  // text of each reply line, without the code
    QString Text() const { return QString::number(Code) + ' ' + Lines.join(QStringLiteral(" / ")); }
};

// A server that never ends its line, or never ends its reply, is not waited for.
inline constexpr qsizetype kMaxReplyLineBytes = 64 * 1024;
inline constexpr int kMaxReplyLines = 1000;

struct ReplyScan {
    enum class Outcome {
        Incomplete,  // no whole reply yet: wait for more bytes
        Complete,    // `reply` is whole and took the first `consumed` bytes
        Unreadable,  // `badLine` is no reply line: no code, a code that changes
                     // within the reply, or more than kMaxReplyLines lines
        Endless,     // a line already longer than kMaxReplyLineBytes has no end
    };
    Outcome outcome = Outcome::Incomplete;
    SmtpReply reply;
    qsizetype consumed = 0;
    QByteArray badLine;  // the offending line, without its line end
};

// Reads the first reply from the bytes received so far. Line texts are read as
// UTF-8 (a byte that is not becomes U+FFFD); bytes after the reply are left alone.
ReplyScan ScanReply(QByteArrayView received);

// What a server offers in its answer to EHLO: the first word of every line after
// the greeting line, upper-cased ("STARTTLS", "AUTH", "SIZE"...), and the words
// after AUTH (the login methods).
struct ServerExtensions {
    QStringList Keywords;
    QStringList AuthMechanisms;
};

ServerExtensions ParseEhloReply(const SmtpReply& reply);

}  // namespace norvane::smtp
