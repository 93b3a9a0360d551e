// The reply reader's contract, on bytes as a server might send them: whole
// replies, replies still arriving, and what no server should send.
#include <gtest/gtest.h>

#include "norvane/smtp/smtp_reply.h"

using namespace norvane::smtp;
using Outcome = ReplyScan::Outcome;

namespace {

// The last three fields are compared only for a complete reply; the other rows fill them with
// zeros and empty lists.
struct Case {
    const char* what;
    QByteArray received;
    Outcome outcome;
    int code;            // when complete
    QStringList lines;   // when complete
    qsizetype consumed;  // when complete
};

TEST(SmtpReplyScan, ReadsTheFirstReplyOrSaysWhyNot) {
    // One byte over the limit with no line end: more input could not turn it into a line that is
    // allowed, so the reader must not go on asking for more.
    const QByteArray endless(kMaxReplyLineBytes + 1, 'x');
    // consumed counts bytes as received, line ends included: the three lines of the multi-line row
    // are 18, 15 and 14 bytes, 47 in all. In the row that is not UTF-8 the bad byte reads as
    // U+FFFD but still counts as one of the 10. The 000 row must fail on the change of code, so
    // the reader cannot use 0 to mean that no code was seen yet.
    const Case cases[] = {
        {"one line", "220 mail.example ESMTP\r\n", Outcome::Complete, 220, {"mail.example ESMTP"}, 24},
        {"bare LF ends a line too", "250 OK\n", Outcome::Complete, 250, {"OK"}, 7},
        {"bare code", "354\r\n", Outcome::Complete, 354, {""}, 5},
        {"multi-line",
         "250-mail.example\r\n250-SIZE 1000\r\n250 STARTTLS\r\n",
         Outcome::Complete,
         250,
         {"mail.example", "SIZE 1000", "STARTTLS"},
         47},
        {"what follows stays unread", "250 OK\r\n221 Bye\r\n", Outcome::Complete, 250, {"OK"}, 8},
        {"text after the code is kept as sent",
         "550 5.1.1  no  such user \r\n",
         Outcome::Complete,
         550,
         {"5.1.1  no  such user "},
         27},
        {"not UTF-8 still reads", "250 caf\xe9\r\n", Outcome::Complete, 250, {QStringLiteral("caf\uFFFD")}, 10},
        {"nothing yet", "", Outcome::Incomplete, 0, {}, 0},
        {"line not ended", "250 OK", Outcome::Incomplete, 0, {}, 0},
        {"last line not yet come", "250-one\r\n250-two\r\n", Outcome::Incomplete, 0, {}, 0},
        {"CR alone ends no line", "250 OK\r", Outcome::Incomplete, 0, {}, 0},
        {"no code", "hello\r\n", Outcome::Unreadable, 0, {}, 0},
        {"code too short", "25 OK\r\n", Outcome::Unreadable, 0, {}, 0},
        {"letter in the code", "2x0 OK\r\n", Outcome::Unreadable, 0, {}, 0},
        {"neither blank nor hyphen after the code", "2500 OK\r\n", Outcome::Unreadable, 0, {}, 0},
        {"code changes within a reply", "250-one\r\n251 two\r\n", Outcome::Unreadable, 0, {}, 0},
        {"code 000 is a code like any other", "000-one\r\n250 two\r\n", Outcome::Unreadable, 0, {}, 0},
        {"empty line", "\r\n", Outcome::Unreadable, 0, {}, 0},
        {"a line that never ends", endless, Outcome::Endless, 0, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ReplyScan scan = ScanReply(k.received);
        EXPECT_EQ(scan.outcome, k.outcome);
        if (k.outcome != Outcome::Complete) continue;
        EXPECT_EQ(scan.reply.Code, k.code);
        EXPECT_EQ(scan.reply.Lines, k.lines);
        EXPECT_EQ(scan.consumed, k.consumed);
    }
}

TEST(SmtpReplyScan, UnreadableNamesTheLineAndTooManyLinesAreRefused) {
    // The line is given without its CR LF.
    EXPECT_EQ(ScanReply("250-one\r\n251 two\r\n").badLine, QByteArray("251 two"));

    QByteArray many;
    for (int i = 0; i < kMaxReplyLines; ++i) many += "250-line\r\n";
    // At the limit with the last line still to come, the reply is only unfinished; one line more
    // and it is refused, even though that line would end it.
    EXPECT_EQ(ScanReply(many).outcome, Outcome::Incomplete);
    EXPECT_EQ(ScanReply(many + "250 last\r\n").outcome, Outcome::Unreadable);
    // A reply just inside the limit is whole.
    many.chop(10);
    // "250-line" with its CR LF is 10 bytes, so the chop above took off one whole line and the
    // closing line brings the count back to exactly kMaxReplyLines.
    const ReplyScan scan = ScanReply(many + "250 last\r\n");
    EXPECT_EQ(scan.outcome, Outcome::Complete);
    EXPECT_EQ(scan.reply.Lines.size(), kMaxReplyLines);
}

TEST(SmtpEhloReply, ExtensionsAndLoginMethods) {
    struct EhloCase {
        const char* what;
        QStringList lines;
        QStringList keywords;
        QStringList auth;
    };
    // The first line is the greeting, so a lone STARTTLS there offers nothing. AUTH stays a
    // keyword while its methods go to a list of their own, and two blanks between methods leave no
    // empty entry.
    const EhloCase cases[] = {
        {"greeting only", {"mail.example"}, {}, {}},
        {"keywords upper-cased, parameters dropped",
         {"mail.example", "size 1000", "StartTLS", "8BITMIME"},
         {"SIZE", "STARTTLS", "8BITMIME"},
         {}},
        {"login methods", {"mail.example", "AUTH plain  LOGIN", "STARTTLS"}, {"AUTH", "STARTTLS"}, {"PLAIN", "LOGIN"}},
        {"blank lines skipped", {"mail.example", "", "   ", "PIPELINING"}, {"PIPELINING"}, {}},
        {"the greeting line is no extension", {"STARTTLS"}, {}, {}},
        {"no lines at all", {}, {}, {}},
    };
    for (const EhloCase& k : cases) {
        SCOPED_TRACE(k.what);
        SmtpReply reply;
        // The reply is built by hand, so this test does not depend on ScanReply.
        reply.Code = 250;
        reply.Lines = k.lines;
        const ServerExtensions offered = ParseEhloReply(reply);
        EXPECT_EQ(offered.Keywords, k.keywords);
        EXPECT_EQ(offered.AuthMechanisms, k.auth);
    }
}

}  // namespace
