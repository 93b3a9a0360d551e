// Message text rules that a server round trip would not pin down on its own.
#include <gtest/gtest.h>

#include "norvane/smtp/mail_address.h"
#include "norvane/smtp/mime_builder.h"
#include "norvane/smtp/token_command.h"

using namespace norvane::smtp;

// The rows with line breaks guard the message itself: an address goes into headers and SMTP
// commands, where a break would begin a new line. Even a single trailing "\n" must therefore be
// refused. Accented letters are refused on both sides of the "@" here, while ParseAddressList,
// tested next, accepts them.
TEST(MailAddress, AcceptsPlainAddressesAndRefusesEverythingElse) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"client@example.com", true},
        {"first.last+stmt@mail.example.co.uk", true},
        {"a@localhost", true},
        {"", false},
        {"client @example.com", false},  // space
        {"client@example.com\r\nBcc: x@y.z", false},
        {"client@example.com\n", false},
        {"a@x.com, b@y.com", false},  // two addresses
        {"a@x.com;b@y.com", false},
        {"frédéric@example.com", false},  // non-ASCII letters
        {"client@exämple.com", false},
        {"Jean <client@example.com>", false},  // display name
        {"client", false},
        {"client@", false},
        {"@example.com", false},
        {"a..b@example.com", false},
        {".a@example.com", false},
        {"a@-example.com", false},
        {"a@example..com", false},
        {"a@b@example.com", false},
    };
    // EXPECT lets the loop go on after a failure, and the printed address tells which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidAddress(QString::fromUtf8(c.address)), c.valid) << c.address;
    }
}

TEST(MailAddress, AnAddressBoxReadsAsItsMailboxesOrSaysWhichItemIsWrong) {
    struct Case {
        const char* box;
        const char* mailboxes;  // "name|address" joined by " + "; empty when refused
        const char* problem;
    };
    const Case cases[] = {
        {"client@example.com", "|client@example.com", ""},
        {" a@x.example ;b@x.example, ", "|a@x.example + |b@x.example", ""},
        {"Comptes <comptes@x.example>", "Comptes|comptes@x.example", ""},
        {"<comptes@x.example>", "|comptes@x.example", ""},
        {"\"Dupont, Marie\" <m@x.example>; \"Say \\\"hi\\\"\" <h@x.example>",
         "Dupont, Marie|m@x.example + Say \"hi\"|h@x.example", ""},
        {"Service Comptabilité <a@x.example>", "Service Comptabilité|a@x.example", ""},
        {"factures@Société.example", "|factures@xn--socit-esab.example", ""},
        // "é" written as "e" and a combining accent is the same domain.
        {"factures@socie\u0301te\u0301.example", "|factures@xn--socit-esab.example", ""},
        {"frédéric@x.example", "|frédéric@x.example", ""},
        {"", "", "no e-mail address"},
        {" ; , ", "", "no e-mail address"},
        {"a@x.example; nobody", "", "\"nobody\" is not an e-mail address"},
        {"a@x.example b@x.example", "", "is not an e-mail address"},
        {"Comptes <a@x.example", "", "is not an e-mail address"},
        {"Com<ptes <a@x.example>", "", "is not an e-mail address"},
        {"a@x.example\r\nBcc: evil@y.example", "", "holds a line break"},
        {"a@x_y.example", "", "is not an e-mail address"},
        // IDNA 2008 takes letters only: a symbol that the older rules let in is refused.
        {"a@\u2603.example", "", "is not an e-mail address"},
        {"a@-bad.example", "", "is not an e-mail address"},
        {"a@x..example", "", "is not an e-mail address"},
        {"fr\u00e9d\u00e9ric <f@x.example>; f@", "", "\"f@\" is not an e-mail address"},
    };
    for (const Case& c : cases) {
        const AddressList list = ParseAddressList(QString::fromUtf8(c.box));
        QStringList got;
        for (const Mailbox& m : list.mailboxes) got << m.name + '|' + m.Address();
        EXPECT_EQ(got.join(" + "), QString::fromUtf8(c.mailboxes)) << c.box;
        // The expected problem is only a fragment of the message. An empty fragment is contained
        // in any text, so for good rows it is the Ok() check below that proves there was no
        // problem.
        EXPECT_TRUE(list.problem.contains(QString::fromUtf8(c.problem))) << c.box << ": " << list.problem.toStdString();
        EXPECT_EQ(list.Ok(), *c.problem == '\0') << c.box;
    }
    // Names are dropped and the addresses joined by a bare comma. Text that does not parse comes
    // back trimmed instead of being lost.
    EXPECT_EQ(MailtoRecipients("Comptes <a@x.example>; b@société.example"), "a@x.example,b@xn--socit-esab.example");
    EXPECT_EQ(MailtoRecipients(" not an address "), "not an address");
    // Only accents before the "@" need SMTPUTF8. An accented name can be encoded in the header and
    // an accented domain has an ASCII form, so the second address does without it.
    EXPECT_TRUE(ParseAddressList("frédéric@x.example").mailboxes.at(0).NeedsSmtpUtf8());
    EXPECT_FALSE(ParseAddressList("Frédéric <f@société.example>").mailboxes.at(0).NeedsSmtpUtf8());
}

// The token command's words: what a shell would pass, never what it would expand.
TEST(TokenCommand, WordsSplitAsAShellSplitsThemWithoutExpandingAnything) {
    struct Case {
        const char* line;
        const char* words;  // joined by "|"; "(none)" when refused
    };
    // Quotes join with the text they touch, so x''y is the one word xy, while '' on its own is an
    // empty word; hence the trailing bar in "my token|xy|". Inside double quotes a backslash
    // escapes a quote but stays in front of an n. An empty line gives an empty list, whereas an
    // open quote or a final backslash gives no list at all.
    const Case cases[] = {
        {"mail-token  --account\tar@x.example", "mail-token|--account|ar@x.example"},
        {"/bin/sh -c 'echo x >&2; exit 4'", "/bin/sh|-c|echo x >&2; exit 4"},
        {"cmd \"a \\\"b\\\" \\n $HOME\" d", "cmd|a \"b\" \\n $HOME|d"},
        {"my\\ token x''y ''", "my token|xy|"},
        {"cmd $(rm -rf ~) `id` ;", "cmd|$(rm|-rf|~)|`id`|;"},
        {"", ""},
        {"'open", "(none)"},
        {"\"open", "(none)"},
        {"end\\", "(none)"},
    };
    for (const Case& c : cases) {
        const auto words = SplitCommandWords(QString::fromUtf8(c.line));
        EXPECT_EQ(words ? words->join('|') : QStringLiteral("(none)"), QString::fromUtf8(c.words)) << c.line;
    }
}

TEST(MailAddress, SingleLineTurnsLineBreaksIntoOneSpace) {
    // The CR LF pair counts as one break and becomes one space; a lone CR, LF or tab becomes one
    // space each.
    EXPECT_EQ(SingleLine("Hello\r\nBcc: evil@x.com"), "Hello Bcc: evil@x.com");
    EXPECT_EQ(SingleLine("a\rb\nc\td"), "a b c d");
    EXPECT_EQ(SingleLine("a \r\n b"), "a  b");
    EXPECT_EQ(SingleLine("Relevé"), "Relevé");
}

// In SMTP a line holding only a dot ends the message, so a dot that begins a line is sent twice
// and the receiver removes one. "..x" thus becomes "...x", and the dot in "mid.dle" stays as it
// is.
TEST(MimeBuilder, DotStuffingDoublesLeadingDotsOnly) {
    EXPECT_EQ(DotStuff(".start\r\nmid.dle\r\n.\r\n..x\r\n"), "..start\r\nmid.dle\r\n..\r\n...x\r\n");
    // The message's ends: nothing, a lone dot, a dot after the last line break.
    EXPECT_EQ(DotStuff(""), "");
    // The start of the text counts as the start of a line, and a last line needs no line break to
    // be stuffed.
    EXPECT_EQ(DotStuff("."), "..");
    EXPECT_EQ(DotStuff("a\r\n."), "a\r\n..");
    EXPECT_EQ(DotStuff("a\r\n"), "a\r\n");
}

TEST(MimeBuilder, EncodedWordsStayShortAndNeverSplitACharacter) {
    // The repetition makes the subject too long for one encoded word, so the splitting is
    // exercised.
    const QString subject = QString("Relevé de compte à échéance — ").repeated(4);
    const QByteArray encoded = EncodeHeaderText(subject);
    QString decoded;
    for (const QByteArray& word : encoded.split('\n')) {
        // Trimming removes the folding around each word: the CR at its end and the space at its
        // start.
        const QByteArray w = word.trimmed();
        ASSERT_TRUE(w.startsWith("=?utf-8?B?") && w.endsWith("?=")) << w.constData();
        // 75 characters is the limit that RFC 2047 sets for one encoded word.
        EXPECT_LE(w.size(), 75);
        // Each word must be whole UTF-8 on its own.
        const QByteArray bytes = QByteArray::fromBase64(w.mid(10, w.size() - 12));
        // The payload lies between the 10 characters of "=?utf-8?B?" and the 2 of "?=". Decoding
        // replaces a cut character with a substitute, so the bytes would not come back equal if a
        // word ended inside an "é".
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        decoded += QString::fromUtf8(bytes);
    }
    // The words are joined with nothing between them, as mail readers ignore the white space
    // between encoded words; spaces of the subject must be inside the words.
    EXPECT_EQ(decoded, subject);
    EXPECT_EQ(EncodeHeaderText("Plain subject"), "Plain subject");
}

TEST(MimeBuilder, QuotedPrintableKeepsLinesShortAndTrailingSpaceVisible) {
    const QByteArray qp = EncodeQuotedPrintable(QByteArray(200, 'x') + " \r\nÉté = chaud\r\n");
    // Splitting at "\n" leaves the CR on the line, so 77 allows the 76 characters of
    // quoted-printable plus that CR.
    for (const QByteArray& line : qp.split('\n')) EXPECT_LE(line.size(), 77);
    // A space before a line break could be stripped on the way, so it must be written as "=20".
    EXPECT_TRUE(qp.contains("=20\r\n"));
    // "=" opens each escape, so a literal one has to be escaped too, as "=3D".
    EXPECT_TRUE(qp.contains("=C3=89t=C3=A9 =3D chaud"));
}

TEST(MimeBuilder, EveryLineEndsWithCrlfAndLineBreaksInBodyLinesCannotStayBare) {
    TPostMessage m;
    m.FromAddress = "a@example.com";
    m.ToAddress << "b@example.com";
    // If this break survived, the rest of the subject would become a header of its own.
    m.Subject = "Hi\nInjected: yes";
    m.Body << "one\rtwo"
           << "three\nfour";
    const QByteArray text = BuildMimeMessage(m);
    EXPECT_FALSE(text.contains("\nInjected:"));
    // Equal counts here mean that each LF follows a CR. A CR standing alone would still pass,
    // which is why the next check compares CR with LF.
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    EXPECT_EQ(text.count('\r'), text.count('\n'));
    // The two body entries hold one break each, a bare CR and a bare LF, and must come out as four
    // lines.
    EXPECT_TRUE(text.endsWith("one\r\ntwo\r\nthree\r\nfour\r\n"));
}
