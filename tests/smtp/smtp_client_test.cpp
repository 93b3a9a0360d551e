// The client against real servers on 127.0.0.1: aiosmtpd for what a real
// peer accepts and what a mail program reads back, fake_smtp.py for peers that
// refuse, stall, hang up or talk nonsense.
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QSslSocket>
#include <QTemporaryDir>

#include <map>

#include "mail_server.h"
#include "norvane/smtp/smtp_client.h"

using namespace norvane::smtp;
using norvane::testing::MailServer;
using norvane::testing::ReadMessage;

namespace {

// Fill sets up the connection and Address the message. They are apart because SendMail empties the
// message whether it went out or not, so a test that sends twice calls Address again before the
// second send.
class SmtpClientTest : public ::testing::Test {
protected:
    // The file is complete when the path comes back: f closes as it goes out of scope, which
    // writes out what it still buffers.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Call this before changing single fields: it overwrites Host, Port and both time-outs, so a
    // test that wants 700 ms or another host sets them afterwards. LocalProgram is set here and
    // not in Address because the clearing after a send spares it.
    void Fill(SmtpClient& c, int port) {
        c.Host = "127.0.0.1";
        c.Port = port;
        c.UserID = "Comptabilité";
        c.TimeoutMs = 5000;
        c.DataTimeoutMs = 5000;
        c.PostMessage.LocalProgram = "NetMasters SMTP Demo";
    }

    // ToAddress and Body are appended to, not assigned, so the message must be empty. Two calls
    // with no send in between would give two recipients and the body line twice.
    void Address(SmtpClient& c, const QString& to = "client@example.com") {
        c.PostMessage.FromAddress = "ar@norvane.example";
        c.PostMessage.FromName = "Service comptable";
        c.PostMessage.ToAddress << to;
        c.PostMessage.Subject = "Statement";
        c.PostMessage.Body << "Hello";
    }

    QTemporaryDir dir_;
};

// JSON text cannot carry arbitrary bytes, so the attachments come back in base64. That alphabet is
// plain ASCII, which makes toLatin1 lossless.
QByteArray Decode(const QJsonValue& v) { return QByteArray::fromBase64(v.toString().toLatin1()); }

}  // namespace

TEST_F(SmtpClientTest, MessageArrivesAsAMailProgramReadsIt) {
    auto server = MailServer::StartAiosmtpd();
    QByteArray binary;
    // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once: 0, 7, 14 up
    // to 252, then 3, 10 and so on. CR, LF, zero and bytes above 127 must all survive the
    // transfer.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7) % 256);
    // The lone dot between bare line feeds must come back as written, with no line feed turned
    // into CR LF.
    const QString doc = WriteFile("stmtC0012.doc", "{\\rtf1 Relevé\n.\n}");
    const QString bin = WriteFile("figures.bin", binary);

    SmtpClient c;
    Fill(c, server->Port());
    QStringList events;
    qint64 lastSent = 0, lastTotal = 0;
    c.OnConnect = [&] { events << "connect"; };
    c.OnSendStart = [&] { events << "send start"; };
    c.OnEncodeStart = [&](const QString& f) { events << "encode " + QFileInfo(f).fileName(); };
    c.OnEncodeEnd = [&](const QString& f) { events << "encoded " + QFileInfo(f).fileName(); };
    c.OnPacketSent = [&](qint64 sent, qint64 total) {
        lastSent = sent;
        lastTotal = total;
    };
    c.OnSuccess = [&] { events << "success"; };
    c.OnDisconnect = [&] { events << "disconnect"; };
    c.Connect();
    ASSERT_TRUE(c.Connected());

    c.PostMessage.FromAddress = "ar@norvane.example";
    c.PostMessage.FromName = "Service comptable Dupré";
    c.PostMessage.ToAddress << "client@example.com";
    // A list holding one empty string is not an empty list. Such an entry must count as no
    // recipient at all: the send has to succeed and the Cc has to read back empty.
    c.PostMessage.ToCarbonCopy << "";
    c.PostMessage.ToBlindCarbonCopy << "";
    c.PostMessage.Subject = "Relevé de compte — décembre";
    // In SMTP a line that is just a dot ends the mail. The client has to double a leading dot and
    // the server takes one off again, so ".a line" travels as "..a line". Sent undoubled, the
    // fifth line would end the message and "end" would be lost.
    c.PostMessage.Body << "Société Générale d'Électricité"
                       << "M. Côté"
                       << " "
                       << ".a line starting with a dot"
                       << "."
                       << "end";
    c.PostMessage.Attachments << doc << bin;
    c.SendMail();
    EXPECT_TRUE(c.PostMessage.ToAddress.isEmpty()) << "ClearParams empties the message after a send";
    EXPECT_EQ(c.PostMessage.LocalProgram, "NetMasters SMTP Demo");
    c.Disconnect();

    EXPECT_EQ(events, (QStringList{"connect", "send start", "encode stmtC0012.doc", "encoded stmtC0012.doc",
                                   "encode figures.bin", "encoded figures.bin", "success", "disconnect"}));
    // Base64 turns 3 bytes into 4 characters: 70000 bytes make 23334 groups, or 93336 characters.
    // A total above 90000 therefore shows that progress counts the encoded message and not the
    // file sizes.
    EXPECT_GT(lastTotal, 90000);
    EXPECT_EQ(lastSent, lastTotal);

    const QStringList files = server->WaitForMessages(1);
    ASSERT_EQ(files.size(), 1);
    const QJsonObject m = ReadMessage(files[0]);
    EXPECT_EQ(m["from_name"].toString(), "Service comptable Dupré");
    EXPECT_EQ(m["from_address"].toString(), "ar@norvane.example");
    EXPECT_EQ(m["to"].toString(), "client@example.com");
    EXPECT_EQ(m["cc"].toString(), "");
    EXPECT_EQ(m["subject"].toString(), "Relevé de compte — décembre");
    EXPECT_EQ(m["x_mailer"].toString(), "NetMasters SMTP Demo");
    EXPECT_FALSE(m["date"].toString().isEmpty());
    EXPECT_TRUE(m["message_id"].toString().endsWith("@norvane.example>"));
    EXPECT_EQ(m["content_type"].toString(), "multipart/mixed");
    EXPECT_EQ(m["defects"].toInt(), 0);
    const QJsonArray body = m["body_lines"].toArray();
    QStringList lines;
    for (const auto& l : body) lines << l.toString();
    EXPECT_EQ(lines, (QStringList{"Société Générale d'Électricité", "M. Côté", " ", ".a line starting with a dot", ".",
                                  "end"}));
    const QJsonArray att = m["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject()["filename"].toString(), "stmtC0012.doc");
    EXPECT_EQ(att[0].toObject()["content_type"].toString(), "application/msword");
    EXPECT_EQ(Decode(att[0].toObject()["data"]), QByteArray("{\\rtf1 Relevé\n.\n}"));
    EXPECT_EQ(Decode(att[1].toObject()["data"]), binary);
}

TEST_F(SmtpClientTest, HeaderValuesFromRecordsCannotAddAHeaderLine) {
    auto server = MailServer::StartAiosmtpd();
    SmtpClient c;
    Fill(c, server->Port());
    c.Connect();
    Address(c);
    c.PostMessage.Subject = "Statement\r\nBcc: thief@evil.example";
    c.PostMessage.FromName = "Accounts\nReply-To: thief@evil.example";
    c.SendMail();

    // An address that carries a line break is refused before anything is said to the server.
    Address(c, "client@example.com\r\nBcc: thief@evil.example");
    EXPECT_THROW(c.SendMail(), ESmtpError);
    EXPECT_TRUE(c.Connected());

    const QStringList files = server->WaitForMessages(1);
    ASSERT_EQ(files.size(), 1);
    const QJsonObject m = ReadMessage(files[0]);
    // The CR LF pair becomes one blank, not two. The words after it stay in the subject as plain
    // text, which is why the loop below looks at header names and does not search for the text.
    EXPECT_EQ(m["subject"].toString(), "Statement Bcc: thief@evil.example");
    for (const auto& name : m["header_names"].toArray()) {
        EXPECT_NE(name.toString().toLower(), "bcc");
        EXPECT_NE(name.toString().toLower(), "reply-to");
    }
    EXPECT_EQ(m["to"].toString(), "client@example.com");
}

TEST_F(SmtpClientTest, BadAddressesAndMissingHeaderFailBeforeTheServerHearsOfThem) {
    auto server = MailServer::StartAiosmtpd();
    SmtpClient c;
    Fill(c, server->Port());
    bool headerIncomplete = false;
    int failures = 0;
    c.OnHeaderIncomplete = [&](bool&) { headerIncomplete = true; };
    c.OnFailure = [&] { ++failures; };
    c.Connect();
    // The four are a blank inside the local part, a second address with nothing after the @, an
    // angle bracket that is not closed, and a word without an @. One good address does not save a
    // box with a bad one in it.
    for (const char* bad : {"client @example.com", "a@x.com, b@", "Jean <client@example.com", "client"}) {
        Address(c, QString::fromUtf8(bad));
        EXPECT_THROW(c.SendMail(), ESmtpError) << bad;
    }
    EXPECT_FALSE(headerIncomplete);
    // Only the recipient is given. This relies on the failed sends before having emptied
    // FromAddress: had the last sender stayed, the message would go out and nothing would be
    // thrown.
    c.PostMessage.ToAddress << "client@example.com";
    EXPECT_THROW(c.SendMail(), ESmtpError);  // no sender
    EXPECT_TRUE(headerIncomplete);
    // Four bad boxes and one absent sender: OnFailure runs once for each failed send.
    EXPECT_EQ(failures, 5);
    // The connection stays good for the next message.
    Address(c);
    c.SendMail();
    EXPECT_EQ(server->WaitForMessages(1).size(), 1);
}

// What offices write in the e-mail box: several addresses, names, accented
// domains and, where the server takes them, accented local parts.
TEST_F(SmtpClientTest, AnAddressBoxWithSeveralNamedAndInternationalAddresses) {
    auto ascii = MailServer::StartAiosmtpd();
    auto utf8 = MailServer::StartAiosmtpd(false, true);
    // refused and error hold only the part of the text that is checked: refused its beginning,
    // error a piece from anywhere in it. An empty refused means that no recipient was left out.
    struct Case {
        const char* box;
        bool smtpUtf8;
        const char* rcptTo;    // the envelope as the server saw it
        const char* toHeader;  // the To header as a mail program reads it
        const char* refused;   // recipients left out, with why
        const char* error;     // nullptr: the message goes through
    };
    const Case cases[] = {
        {"a@x.example; Comptes <b@x.example>", false, "a@x.example, b@x.example", "a@x.example, Comptes <b@x.example>",
         "", nullptr},
        {"\"Dupont, Marie\" <m@x.example>, c@y.example", false, "m@x.example, c@y.example",
         "\"Dupont, Marie\" <m@x.example>, c@y.example", "", nullptr},
        {"Société Boréal <factures@société.example>;", false, "factures@xn--socit-esab.example",
         "Société Boréal <factures@xn--socit-esab.example>", "", nullptr},
        {"frédéric@x.example", true, "frédéric@x.example", "frédéric@x.example", "", nullptr},
        {"frédéric@x.example; a@x.example", false, "a@x.example", "frédéric@x.example, a@x.example",
         "frédéric@x.example: the address frédéric@x.example has accented letters", nullptr},
        {"frédéric@x.example", false, "", "", "frédéric@x.example: the address",
         "has accented letters before the \"@\", and the mail server"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.box);
        MailServer& server = k.smtpUtf8 ? *utf8 : *ascii;
        // Five of the six cases share the ascii server, so its files pile up; each case is
        // measured against the count it started with.
        const int before = static_cast<int>(server.MessageFiles().size());
        SmtpClient c;
        Fill(c, server.Port());
        QString error;
        try {
            c.Connect();
            Address(c, QString::fromUtf8(k.box));
            c.SendMail();
        } catch (const ESmtpError& e) {
            error = e.Text();
        }
        QStringList refused;
        for (const auto& r : c.Refusals()) refused << r.address + ": " + r.why;
        if (*k.refused) {
            EXPECT_TRUE(refused.join('|').startsWith(QString::fromUtf8(k.refused))) << refused.join('|').toStdString();
        } else {
            EXPECT_TRUE(refused.isEmpty()) << refused.join('|').toStdString();
        }
        if (k.error) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(k.error))) << error.toStdString();
            EXPECT_TRUE(c.Connected()) << "nothing was wrong with the connection";
            EXPECT_EQ(static_cast<int>(server.MessageFiles().size()), before);
            continue;
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QStringList files = server.WaitForMessages(before + 1);
        ASSERT_EQ(files.size(), before + 1);
        const QJsonObject m = ReadMessage(files.last());
        EXPECT_EQ(m["rcpt_to"].toString(), QString::fromUtf8(k.rcptTo));
        EXPECT_EQ(m["to"].toString(), QString::fromUtf8(k.toHeader));
        EXPECT_EQ(m["defects"].toInt(), 0);
    }
}

TEST_F(SmtpClientTest, RefusedRecipientFailsThatMessageOnlyAndTheConnectionGoesOn) {
    auto server = MailServer::StartFake("refuse", "gone@example.com");
    SmtpClient c;
    Fill(c, server->Port());
    QStringList notFound;
    c.OnRecipientNotFound = [&](const QString& a) { notFound << a; };
    c.Connect();
    Address(c, "gone@example.com");
    try {
        c.SendMail();
        // FAIL returns from the test and is no ESmtpError, so the catch below cannot swallow it.
        FAIL() << "a refused recipient must fail the send";
    } catch (const ESmtpError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
        EXPECT_TRUE(e.Text().contains("Recipient address rejected"));
    }
    EXPECT_EQ(notFound, QStringList{"gone@example.com"});
    ASSERT_TRUE(c.Connected());
    Address(c, "here@example.com");
    c.SendMail();
    // Two recipients, one refused: the message goes to the other.
    Address(c, "here@example.com");
    c.PostMessage.ToCarbonCopy << "gone@example.com";
    c.SendMail();
    // With one recipient accepted the send no longer throws, so RefusedRecipients is where the
    // caller learns who was left out.
    EXPECT_EQ(c.RefusedRecipients(), QStringList{"gone@example.com"});
    EXPECT_EQ(server->WaitForMessages(2).size(), 2);
}

// The slow peer answers after the client's time-out: its "No answer" shows
// the time-out is kept rather than waited out. A client that waited forever
// on the silent peer is ended by the test's own time limit.
TEST_F(SmtpClientTest, PeersThatMisbehaveEndInAnErrorAtTheTimeOut) {
    // mode and arg choose how the fake server behaves. failsOnConnect says at which stage the
    // error is due: true while connecting, which runs OnConnectionFailed, false later, during the
    // send.
    struct Case {
        const char* mode;
        const char* arg;
        bool failsOnConnect;
        const char* reason;
    };
    // drop_in_data plays along until the message is being sent, so Connect succeeds,
    // OnConnectionFailed stays quiet and SendMail throws.
    const Case cases[] = {
        {"silent", "", true, "No answer"},
        {"garbage", "", true, "unreadable"},
        {"slow", "1.5", true, "No answer"},
        {"drop_in_data", "", false, "closed the connection"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        auto server = MailServer::StartFake(k.mode, k.arg);
        SmtpClient c;
        Fill(c, server->Port());
        c.TimeoutMs = 700;
        c.DataTimeoutMs = 700;
        bool connectionFailed = false;
        c.OnConnectionFailed = [&] { connectionFailed = true; };
        QString error;
        try {
            c.Connect();
            Address(c);
            c.SendMail();
        } catch (const ESmtpError& e) {
            error = e.Text();
        }
        EXPECT_TRUE(error.contains(k.reason)) << error.toStdString();
        EXPECT_EQ(connectionFailed, k.failsOnConnect);
        // An exchange that broke off cannot be taken up again, so the client must have dropped the
        // connection at either stage. A refused recipient, by contrast, keeps it.
        EXPECT_FALSE(c.Connected());
    }
}

TEST_F(SmtpClientTest, ServerDownAndUnknownHostGoThroughTheirEvents) {
    SmtpClient c;
    Fill(c, norvane::testing::ClosedPort());
    int failed = 0;
    c.OnConnectionFailed = [&] { ++failed; };
    // The event does not replace the exception: a closed port runs OnConnectionFailed once and
    // Connect still throws.
    EXPECT_THROW(c.Connect(), ESmtpError);
    EXPECT_EQ(failed, 1);

    // A host name that cannot even be written on the wire fails resolution at
    // once; the handler names a good host and the component tries once more.
    auto server = MailServer::StartAiosmtpd();
    c.Host = "no such host";
    c.Port = server->Port();
    int asked = 0;
    // The handler changes Host while Connect is running, so Connect must read it again after the
    // call; a copy made at the start would fail a second time. With asked at 1, the second try did
    // not come back to the handler.
    c.OnInvalidHost = [&](bool& handled) {
        ++asked;
        c.Host = "127.0.0.1";
        handled = true;
    };
    c.Connect();
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(asked, 1);
    c.Disconnect();

    // Cancel in the handler: Connect raises.
    c.Host = "no such host";
    c.OnInvalidHost = [&](bool& handled) { handled = false; };
    EXPECT_THROW(c.Connect(), ESmtpError);
}

TEST_F(SmtpClientTest, SendWhileDisconnectedAsksForTheConnection) {
    auto server = MailServer::StartAiosmtpd();
    SmtpClient c;
    Fill(c, server->Port());
    Address(c);
    EXPECT_THROW(c.SendMail(), ESmtpError);  // nobody handles the event
    // The handler only says yes; it does not connect. SendMail opens the connection itself and
    // then sends, which leaves the client connected. The message is filled again below because the
    // failed send emptied it.
    c.OnConnectionRequired = [](bool& handled) { handled = true; };
    Address(c);
    c.SendMail();
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(server->WaitForMessages(1).size(), 1);
}

TEST_F(SmtpClientTest, VerifyAndExpandList) {
    auto server = MailServer::StartFake("vrfy");
    SmtpClient c;
    Fill(c, server->Port());
    QStringList members;
    // The members come one by one through the event, not as a return value, and keep their angle
    // brackets.
    c.OnMailListReturn = [&](const QString& a) { members << a; };
    c.Connect();
    EXPECT_TRUE(c.Verify("alice"));
    // An unknown name is an answer for Verify and gives false; for ExpandList it is an error and
    // throws. Neither costs the connection.
    EXPECT_FALSE(c.Verify("mallory"));
    c.ExpandList("staff");
    EXPECT_EQ(members, (QStringList{"<alice@example.com>", "<bob@example.com>"}));
    EXPECT_THROW(c.ExpandList("nobody"), ESmtpError);
    EXPECT_TRUE(c.Connected());
}

// Tls is left at its default in both halves, so trust alone decides: the same server is refused by
// the client that does not know its certificate and accepted by the one that does.
TEST_F(SmtpClientTest, StartTlsWhenOfferedWithTheCertificateChecked) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend in this Qt";
    auto server = MailServer::StartAiosmtpd(/*tls=*/true);
    {
        SmtpClient c;
        Fill(c, server->Port());
        // The self-signed certificate is not trusted: no silent fall-back to clear text.
        EXPECT_THROW(c.Connect(), ESmtpError);
        EXPECT_FALSE(c.Connected());
    }
    SmtpClient c;
    Fill(c, server->Port());
    c.CaCertificates = QSslCertificate::fromPath(server->CertificatePath());
    c.Connect();
    EXPECT_TRUE(c.Encrypted());
    Address(c);
    c.SendMail();
    c.Disconnect();
    ASSERT_EQ(server->WaitForMessages(1).size(), 1);
    EXPECT_EQ(ReadMessage(server->MessageFiles()[0])["subject"].toString(), "Statement");
}

// Secure servers: each case is one connection (and one message when it gets
// that far) with the client's policy, login and trust; a failure must come
// before anything is sent, and a password must never be offered unencrypted.
TEST_F(SmtpClientTest, SecureServersLoginsAndTheirRefusals) {
    // A failure and not a skip, unlike the test above: a Qt without TLS would otherwise leave this
    // whole table unrun without turning the result red.
    if (!QSslSocket::supportsSsl()) GTEST_FAIL() << "no TLS backend in this Qt";
    std::map<QString, std::unique_ptr<MailServer>> servers;
    for (const char* mode : {"starttls", "starttls-auth", "implicit-auth", "plain-auth"}) {
        servers[mode] = MailServer::StartSecure(mode, "bob", "s3cret");
    }
    servers["normal"] = MailServer::StartFake("normal");
    struct Case {
        const char* name;
        const char* server;
        TlsPolicy tls;
        const char* login;
        const char* password;
        bool trusted;
        const char* host;
        const char* error;   // nullptr: the message goes through
        bool oauth = false;  // the password is an access token for XOAUTH2
    };
    const Case cases[] = {
        {"starttls, trusted CA", "starttls", TlsPolicy::Required, "", "", true, "127.0.0.1", nullptr},
        {"starttls, unknown CA", "starttls", TlsPolicy::Required, "", "", false, "127.0.0.1", "Secure connection"},
        {"certificate for another host", "starttls", TlsPolicy::Required, "", "", true, "localhost",
         "Secure connection"},
        {"starttls required, not offered", "normal", TlsPolicy::Required, "", "", true, "127.0.0.1",
         "does not offer STARTTLS"},
        {"login over starttls", "starttls-auth", TlsPolicy::Required, "bob", "s3cret", true, "127.0.0.1", nullptr},
        {"wrong password", "starttls-auth", TlsPolicy::WhenOffered, "bob", "guess", true, "127.0.0.1",
         "refused the login of bob: 535"},
        {"login over implicit TLS", "implicit-auth", TlsPolicy::Implicit, "bob", "s3cret", true, "127.0.0.1", nullptr},
        {"login offered in clear text", "plain-auth", TlsPolicy::WhenOffered, "bob", "s3cret", true, "127.0.0.1",
         "only over an encrypted connection"},
        {"login with security none", "plain-auth", TlsPolicy::Never, "bob", "s3cret", true, "127.0.0.1",
         "only over an encrypted connection"},
        {"only a method we lack", "other-auth", TlsPolicy::Required, "bob", "s3cret", true, "127.0.0.1",
         "no password login, only: XOAUTH2"},
        {"oauth2 sign-in", "other-auth", TlsPolicy::Required, "bob", "ya29.tok-EN", true, "127.0.0.1", nullptr, true},
        // The service's reason (its JSON challenge) is shown with the refusal.
        {"oauth2 token refused", "other-auth", TlsPolicy::Required, "bob", "stale", true, "127.0.0.1",
         "refused the OAuth2 sign-in of bob: 535 5.7.8 Authentication credentials invalid / {\"status\":\"401\"", true},
        {"oauth2 not offered", "starttls-auth", TlsPolicy::Required, "bob", "ya29.tok-EN", true, "127.0.0.1",
         "no OAuth2 sign-in (XOAUTH2), only: LOGIN PLAIN", true},
        {"oauth2 in clear text", "plain-auth", TlsPolicy::Never, "bob", "ya29.tok-EN", true, "127.0.0.1",
         "only over an encrypted connection", true},
    };
    // This server's secret is the token. It has to be in the map before the loop, since at throws
    // for an unknown name.
    servers["other-auth"] = MailServer::StartSecure("other-auth", "bob", "ya29.tok-EN");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MailServer& server = *servers.at(k.server);
        const QStringList attemptsBefore = server.LoginAttempts();
        const int messagesBefore = static_cast<int>(server.MessageFiles().size());
        SmtpClient c;
        Fill(c, server.Port());
        c.Host = k.host;
        c.Tls = k.tls;
        c.Login = k.login;
        if (k.oauth) {
            c.Auth = SmtpClient::SignIn::OAuth2;
            c.AccessToken = k.password;
        } else {
            c.Password = k.password;
        }
        if (k.trusted) c.CaCertificates = QSslCertificate::fromPath(server.CertificatePath());
        QStringList statuses;
        c.ReportLevel = 2;
        c.OnStatus = [&](const QString& t) { statuses << t; };
        QString error;
        try {
            c.Connect();
            Address(c);
            c.SendMail();
            c.Disconnect();
        } catch (const ESmtpError& e) {
            error = e.Text();
        }
        if (k.error) {
            EXPECT_TRUE(error.contains(k.error)) << error.toStdString();
            // Unlike a refused recipient, a failed login or handshake leaves no connection to go
            // on with, and no message may have reached the server.
            EXPECT_FALSE(c.Connected());
            EXPECT_EQ(static_cast<int>(server.MessageFiles().size()), messagesBefore);
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(server.WaitForMessages(messagesBefore + 1).size(), messagesBefore + 1);
        }
        // The log of attempts grows over the cases that share a server; mid leaves only those of
        // this one.
        const QStringList attempts = server.LoginAttempts().mid(attemptsBefore.size());
        // A login must reach the server in two situations: the case succeeds, or it fails with the
        // server's 535. "wrong password" thus expects one attempt, PLAIN bob; "login offered in
        // clear text" fails without 535 and expects none, which shows that the password was not
        // offered. Cases with an empty login expect none either.
        const bool loginExpected = QString(k.login).size() && (!k.error || QString(k.error).contains("535"));
        const QStringList expected{k.oauth ? "XOAUTH2 bob" : "PLAIN bob"};
        EXPECT_EQ(attempts, loginExpected ? expected : QStringList{}) << attempts.join('|').toStdString();
        // Neither the password nor its encoded form shows in a status text.
        for (const QString& s : statuses) {
            // An empty text is found in any string, so cases without a password skip this search.
            if (*k.password) {
                EXPECT_FALSE(s.contains(k.password)) << s.toStdString();
            }
            EXPECT_FALSE(s.contains("AUTH PLAIN")) << s.toStdString();
            EXPECT_FALSE(s.contains("dXNlcj0")) << s.toStdString();  // "user=" in base64: the XOAUTH2 string
        }
    }
}
