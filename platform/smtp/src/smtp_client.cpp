/*
 * Carries a mail to a server over one socket, as a strict exchange of a command and its answer.
 * Connect opens the socket, and Greet reads the greeting, sends EHLO, switches to TLS and logs in;
 * SendMail then builds the message, names sender and recipients and sends the data. Below them,
 * WriteAll and ReadReply loop around Wait, which sleeps until something happens, and test the
 * state again after each wake-up. A null socket_ means no connection, and aborted_ tells these
 * loops that the caller gave up. Failures travel as ESmtpError, where a reply code of 0 means the
 * server did not refuse.
 */
#include "norvane/smtp/smtp_client.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include "norvane/smtp/mail_address.h"
#include "norvane/smtp/mime_builder.h"
#include "norvane/smtp/smtp_reply.h"

namespace norvane::smtp {

namespace {

// Shorter than the ordinary wait, because nothing depends on the answer to QUIT.
constexpr int kQuitTimeoutMs = 5000;

// The user identification goes into EHLO, where servers accept only a host-name
// shape: accents are dropped from their letters, anything else that is not a
// letter, digit, dot or hyphen becomes a hyphen ("Comptabilité A/R" ->
// "Comptabilite-A-R").
QString GreetingName(const QString& userId) {
    QString out;
    // Form D splits "é" into "e" and a combining accent; the letter passes the first test and the
    // accent is dropped by its category below.
    for (QChar c : SingleLine(userId).trimmed().normalized(QString::NormalizationForm_D)) {
        if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == '.' || c == '-')) {
            out += c;
        } else if (c.category() != QChar::Mark_NonSpacing) {
            out += '-';
        }
    }
    return out.isEmpty() ? QStringLiteral("localhost") : out;
}

}  // namespace

// Returns no value for an unknown word, so that a misspelt setting can be reported instead of
// quietly becoming a weaker policy.
std::optional<TlsPolicy> TlsPolicyFromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n.isEmpty() || n == QLatin1String("starttls-if-offered")) return TlsPolicy::WhenOffered;
    if (n == QLatin1String("starttls")) return TlsPolicy::Required;
    if (n == QLatin1String("tls")) return TlsPolicy::Implicit;
    if (n == QLatin1String("none")) return TlsPolicy::Never;
    return std::nullopt;
}

SmtpClient::SmtpClient(QObject* parent) : QObject(parent) {}

SmtpClient::~SmtpClient() {
    // No QUIT from a destructor: it may run while the application is shutting down.
    OnDisconnect = nullptr;
    if (socket_) socket_->abort();
}

bool SmtpClient::Connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

// The cast gives null both for a plain socket and for no socket, so either one counts as not
// encrypted.
bool SmtpClient::Encrypted() const {
    auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
    return ssl && ssl->isEncrypted();
}

// Command lines use level 2; server replies and progress steps use level 1. With the default
// ReportLevel of 0 neither is passed on.
void SmtpClient::Status(int level, const QString& text) {
    if (level <= ReportLevel && OnStatus) OnStatus(text);
}

void SmtpClient::Fail(const QString& message, int code) { throw ESmtpError(message, code); }

// Safe to repeat: without a socket it returns at once, so OnDisconnect fires once per connection.
void SmtpClient::DropConnection() {
    if (!socket_) return;
    QTcpSocket* s = socket_;
    // Cleared before abort(), because its signals can wake a wait or run other code, which must
    // already find no connection.
    socket_ = nullptr;
    s->disconnect(this);
    s->abort();
    // Deleted later rather than now, since this may run inside one of the socket's own signals or
    // under a wait that still uses it.
    s->deleteLater();
    buffer_.clear();
    extensions_.clear();
    // Fires last, when the members no longer refer to the old connection; a handler may thus
    // connect again.
    if (OnDisconnect) OnDisconnect();
}

// Returns after one wake-up, whatever caused it, and does not say which. Callers therefore loop,
// testing the socket and their own deadline. A time of 0 or less returns at once.
void SmtpClient::Wait(WaitFor what, int timeoutMs) {
    QTcpSocket* s = socket_;
    if (!s || timeoutMs <= 0) return;
    // These calls block the thread without an event loop; their result is ignored, because the
    // caller looks at the socket itself.
    if (WaitOnSocket) {
        switch (what) {
            case WaitFor::Data:
                s->waitForReadyRead(timeoutMs);
                break;
            case WaitFor::Connected:
                s->waitForConnected(timeoutMs);
                break;
            case WaitFor::Written:
                s->waitForBytesWritten(timeoutMs);
                break;
            case WaitFor::Encrypted:
                if (auto* ssl = qobject_cast<QSslSocket*>(s)) ssl->waitForEncrypted(timeoutMs);
                break;
        }
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    switch (what) {
        case WaitFor::Data:
            QObject::connect(s, &QIODevice::readyRead, &loop, &QEventLoop::quit);
            break;
        case WaitFor::Connected:
            QObject::connect(s, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
            break;
        case WaitFor::Written:
            QObject::connect(s, &QIODevice::bytesWritten, &loop, &QEventLoop::quit);
            break;
        case WaitFor::Encrypted:
            if (auto* ssl = qobject_cast<QSslSocket*>(s)) {
                QObject::connect(ssl, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
            }
            break;
    }
    // A lost connection, an error or a deleted object also ends the loop; otherwise the caller
    // would sit out the full time for an answer that cannot come.
    QObject::connect(s, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(s, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    waiting_ = true;
    timer.start(timeoutMs);
    loop.exec();
    waiting_ = false;
}

void SmtpClient::Abort() {
    // Set before the connection is dropped, so that a loop woken by the drop reports "Aborted" and
    // not a closed connection. Connect and SendMail reset it.
    aborted_ = true;
    // A wait in progress ends because its socket goes away.
    DropConnection();
}

// Leaves the result in socket_ and does not raise when the server cannot be reached: Connect reads
// the state and the error. It raises only when the policy demands TLS and the computer has none.
void SmtpClient::OpenSocket(const QString& host) {
    QTcpSocket* s = nullptr;
    if ((Tls == TlsPolicy::Required || Tls == TlsPolicy::Implicit) && !QSslSocket::supportsSsl()) {
        Fail(QStringLiteral("This computer has no TLS support: a secure connection to the mail server cannot be made"));
    }
    if (QSslSocket::supportsSsl() && Tls != TlsPolicy::Never) {
        auto* ssl = new QSslSocket(this);
        QSslConfiguration conf = ssl->sslConfiguration();
        if (!CaCertificates.isEmpty()) conf.addCaCertificates(CaCertificates);
        ssl->setSslConfiguration(conf);
        // The certificate is checked against the host name asked for.
        ssl->setPeerVerifyName(host);
        s = ssl;
    } else {
        s = new QTcpSocket(this);
    }
    socket_ = s;
    // Unread bytes of an earlier connection would otherwise be taken for the new server's
    // greeting.
    buffer_.clear();
    QObject::connect(s, &QAbstractSocket::hostFound, this, [this] {
        Status(1, QStringLiteral("Host Resolved"));
        if (OnHostResolved) OnHostResolved();
    });
    if (Tls == TlsPolicy::Implicit) {
        // This wait ends once the TCP connection stands; Greet waits for the TLS handshake.
        static_cast<QSslSocket*>(s)->connectToHostEncrypted(host, static_cast<quint16>(Port));
    } else {
        s->connectToHost(host, static_cast<quint16>(Port));
    }
    QDeadlineTimer deadline(TimeoutMs);
    // socket_ is compared first: a handler may have called Abort, after which s may point to a
    // deleted socket.
    while (socket_ == s && s->state() != QAbstractSocket::ConnectedState &&
           s->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired() && !aborted_) {
        // Each round waits for what is left of the deadline, so repeated wake-ups do not extend
        // TimeoutMs.
        Wait(WaitFor::Connected, static_cast<int>(deadline.remainingTime()));
    }
}

// Does nothing when already connected. On return the greeting, TLS and login are all done;
// otherwise it raises with no socket left.
void SmtpClient::Connect() {
    if (Connected()) return;
    aborted_ = false;
    bool retried = false;
    for (;;) {
        OpenSocket(Host.trimmed());
        if (Connected()) {
            // Commands and answers are small and strictly alternate: without
            // this, each one can sit out a delayed acknowledgement.
            socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            break;
        }
        // The error and its text are read now, because the socket is let go a few lines below.
        const bool invalidHost = socket_ && socket_->error() == QAbstractSocket::HostNotFoundError;
        const QString why = !socket_ ? QStringLiteral("Connection aborted")
                            : socket_->state() == QAbstractSocket::UnconnectedState
                                ? socket_->errorString()
                                : QStringLiteral("No answer from %1 within %2 s").arg(Host).arg(TimeoutMs / 1000);
        // Not done through DropConnection, so that OnDisconnect does not fire for a connection
        // that was never made.
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();
            socket_->deleteLater();
            socket_ = nullptr;
        }
        if (invalidHost && !retried && OnInvalidHost) {
            bool handled = false;
            OnInvalidHost(handled);
            // One extra attempt at most. The loop reads Host again, so the handler can correct it
            // before asking for the retry.
            retried = true;
            if (handled) continue;
        }
        if (OnConnectionFailed) OnConnectionFailed();
        Fail(QStringLiteral("Cannot connect to the mail server %1:%2: %3").arg(Host).arg(Port).arg(why));
    }
    try {
        Greet();
    } catch (const ESmtpError&) {
        // Changes nothing when the failing step has already dropped the connection; it is needed
        // after a refusal, which leaves the socket open.
        DropConnection();
        if (OnConnectionFailed) OnConnectionFailed();
        throw;
    }
    Status(1, QStringLiteral("Connected"));
    if (OnConnect) OnConnect();
}

// The order matters: encryption is settled before the login, so that Authenticate finds the
// channel already encrypted.
void SmtpClient::Greet() {
    if (Tls == TlsPolicy::Implicit) WaitEncrypted(qobject_cast<QSslSocket*>(socket_.data()));
    const SmtpReply greeting = ReadReply(TimeoutMs);
    lastReply_ = greeting;
    if (greeting.Code != 220)
        Fail(QStringLiteral("The mail server refused the connection: ") + greeting.Text(), greeting.Code);
    const QString name = GreetingName(UserID);
    // Called again after STARTTLS, because the offers read in clear text no longer count. Both
    // lists are emptied first, so nothing from the first answer survives.
    auto ehlo = [&] {
        Command("EHLO " + name.toUtf8());
        const SmtpReply reply = ReadReply(TimeoutMs);
        lastReply_ = reply;
        extensions_.clear();
        authMechanisms_.clear();
        if (reply.Code == 250) {
            const ServerExtensions offered = ParseEhloReply(reply);
            extensions_ = offered.Keywords;
            authMechanisms_ = offered.AuthMechanisms;
            return;
        }
        // A server that refuses EHLO is greeted the old way. The lists stay empty, so it counts as
        // offering neither STARTTLS nor a login.
        Expect("HELO " + name.toUtf8(), {250});
    };
    ehlo();
    const bool offered = extensions_.contains(QStringLiteral("STARTTLS"));
    if (Tls == TlsPolicy::Required && !offered) {
        Fail(QStringLiteral("The mail server does not offer STARTTLS: no secure connection, nothing sent"));
    }
    // Without TLS support the socket is a plain one and the cast fails; WhenOffered then goes on
    // in clear text, while Required has already failed in OpenSocket.
    if ((Tls == TlsPolicy::WhenOffered || Tls == TlsPolicy::Required) && offered &&
        qobject_cast<QSslSocket*>(socket_.data())) {
        StartTls();
        ehlo();
    }
    if (!Login.isEmpty()) Authenticate();
}

void SmtpClient::Authenticate() {
    // A password never crosses the network in clear text.
    if (!Encrypted()) {
        Fail(
            QStringLiteral("The login is sent only over an encrypted connection, and this one is not "
                           "(set \"Email Security\" to starttls or tls)"));
    }
    if (authMechanisms_.isEmpty()) Fail(QStringLiteral("The mail server offers no login (AUTH)"));
    // Written without a status text: the line carries the password.
    auto secret = [this](const QByteArray& line) {
        WriteAll(line + "\r\n", TimeoutMs, false);
        lastReply_ = ReadReply(TimeoutMs);
        return lastReply_;
    };
    SmtpReply reply;
    if (Auth == SignIn::OAuth2) {
        reply = SignInOAuth2();
    } else if (authMechanisms_.contains(QStringLiteral("PLAIN"))) {
        // The format is an empty first field, then login and password, each after a zero byte.
        // PLAIN is preferred to LOGIN because it needs a single round trip.
        const QByteArray token = ('\0' + Login.toUtf8() + '\0' + Password.toUtf8()).toBase64();
        reply = secret("AUTH PLAIN " + token);
    } else if (authMechanisms_.contains(QStringLiteral("LOGIN"))) {
        // The server asks for the name and then the password, each with 334. Any other code skips
        // the remaining steps and is judged by the test for 235 below.
        reply = secret("AUTH LOGIN");
        if (reply.Code == 334) reply = secret(Login.toUtf8().toBase64());
        if (reply.Code == 334) reply = secret(Password.toUtf8().toBase64());
    } else {
        Fail(QStringLiteral("The mail server offers no password login, only: ") + authMechanisms_.join(' '));
    }
    if (reply.Code != 235) {
        const QString what =
            Auth == SignIn::OAuth2 ? QStringLiteral("the OAuth2 sign-in") : QStringLiteral("the login");
        // The error names the login and quotes the server, but holds no password.
        Fail(QStringLiteral("The mail server refused %1 of %2: %3").arg(what, SingleLine(Login), reply.Text()),
             reply.Code);
    }
    Status(1, QStringLiteral("Logged in"));
}

// Returns the final reply without judging it; Authenticate tests the code.
SmtpReply SmtpClient::SignInOAuth2() {
    if (!authMechanisms_.contains(QStringLiteral("XOAUTH2"))) {
        Fail(QStringLiteral("The mail server offers no OAuth2 sign-in (XOAUTH2), only: ") + authMechanisms_.join(' '));
    }
    if (AccessToken.isEmpty()) Fail(QStringLiteral("No access token for the OAuth2 sign-in"));
    // The literal is split after \x01 because the "a" of "auth" is a hex digit and would be read
    // as part of the escape.
    const QByteArray sasl = "user=" + Login.toUtf8() +
                            "\x01"
                            "auth=Bearer " +
                            AccessToken.toUtf8() + "\x01\x01";
    // Bypasses Command, which would pass the line with the token to OnStatus.
    WriteAll("AUTH XOAUTH2 " + sasl.toBase64() + "\r\n", TimeoutMs, false);
    lastReply_ = ReadReply(TimeoutMs);
    if (lastReply_.Code != 334) return lastReply_;
    // A refusal comes first as a challenge holding the reason (JSON, base64);
    // an empty answer ends the exchange and brings the final refusal.
    const QString reason = QString::fromUtf8(QByteArray::fromBase64(lastReply_.Lines.join(QString()).toLatin1()));
    WriteAll("\r\n", TimeoutMs, false);
    SmtpReply final = ReadReply(TimeoutMs);
    // Added to the reply's lines so that Authenticate's error text shows it, on one line and cut
    // to 300 characters.
    if (!reason.trimmed().isEmpty()) final.Lines << SingleLine(reason).left(300);
    lastReply_ = final;
    return final;
}

void SmtpClient::WaitEncrypted(QSslSocket* ssl) {
    QDeadlineTimer deadline(TimeoutMs);
    // socket_ is compared before ssl is used, since Abort may have let the socket go during the
    // wait. A failed handshake leaves the connected state and ends the loop.
    while (ssl && socket_ == ssl && !ssl->isEncrypted() && ssl->state() == QAbstractSocket::ConnectedState &&
           !deadline.hasExpired() && !aborted_) {
        Wait(WaitFor::Encrypted, static_cast<int>(deadline.remainingTime()));
    }
    if (!ssl || socket_ != ssl || !ssl->isEncrypted()) {
        // The reason is gathered before DropConnection takes the socket away. A certificate error
        // says most, then the time-out; the socket's own text serves when neither applies.
        QString why = ssl && socket_ == ssl ? ssl->errorString() : QStringLiteral("connection aborted");
        const auto errors = ssl && socket_ == ssl ? ssl->sslHandshakeErrors() : QList<QSslError>{};
        if (!errors.isEmpty())
            why = errors.first().errorString();
        else if (ssl && socket_ == ssl && deadline.hasExpired())
            why = QStringLiteral("no answer within %1 s").arg(TimeoutMs / 1000);
        DropConnection();
        Fail(QStringLiteral("Secure connection to the mail server failed: ") + why);
    }
    Status(1, QStringLiteral("Encrypted"));
}

void SmtpClient::StartTls() {
    Expect("STARTTLS", {220});
    // Anything the server sent before the handshake must not be read as if it
    // had come over the encrypted channel.
    buffer_.clear();
    auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
    // Just starts the handshake; nothing may be written until WaitEncrypted has seen it finish.
    ssl->startClientEncryption();
    WaitEncrypted(ssl);
}

// Shows the line as a status text, so a line with a secret must go to WriteAll directly.
void SmtpClient::Command(const QByteArray& line) {
    Status(2, QString::fromUtf8(line));
    WriteAll(line + "\r\n", TimeoutMs, false);
}

// A timeoutMs of 0 stands for TimeoutMs. The reply is stored before its code is tested, so
// LastReply() also shows a refusal. The error carries the server's code, by which SendMail tells a
// refusal from a lost connection.
SmtpReply SmtpClient::Expect(const QByteArray& command, std::initializer_list<int> okCodes, int timeoutMs) {
    Command(command);
    SmtpReply reply = ReadReply(timeoutMs > 0 ? timeoutMs : TimeoutMs);
    lastReply_ = reply;
    for (int ok : okCodes) {
        if (reply.Code == ok) return reply;
    }
    throw ESmtpError(reply.Text(), reply.Code);
}

// Returns false while the reply is incomplete, with the bytes kept in buffer_ for the next call.
// After an answer it cannot read it drops the connection, because the start of the next reply
// could no longer be found.
bool SmtpClient::TakeReply(SmtpReply& reply) {
    if (socket_) buffer_ += socket_->readAll();
    const ReplyScan scan = ScanReply(buffer_);
    switch (scan.outcome) {
        case ReplyScan::Outcome::Incomplete:
            return false;
        case ReplyScan::Outcome::Endless:
            DropConnection();
            // Fail does not return, so the case does not run on into the next one.
            Fail(QStringLiteral("The mail server sent an answer that never ends"));
        case ReplyScan::Outcome::Unreadable:
            DropConnection();
            Fail(QStringLiteral("The mail server sent an unreadable answer: ") +
                 QString::fromUtf8(scan.badLine.left(80)).toHtmlEscaped());
        case ReplyScan::Outcome::Complete:
            break;
    }
    // Bytes beyond this reply stay for the next read.
    buffer_.remove(0, scan.consumed);
    reply = scan.reply;
    Status(1, reply.Text());
    return true;
}

SmtpReply SmtpClient::ReadReply(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    SmtpReply reply;
    for (;;) {
        if (aborted_) Fail(QStringLiteral("Aborted"));
        // Tried before the connection test, so that an answer sent just before the server closed
        // is still read.
        if (TakeReply(reply)) return reply;
        if (!Connected()) {
            DropConnection();
            Fail(QStringLiteral("The mail server closed the connection"));
        }
        if (deadline.hasExpired()) {
            DropConnection();
            Fail(QStringLiteral("No answer from the mail server within %1 s").arg(timeoutMs / 1000));
        }
        // At least 1 ms, because Wait returns at once for 0; the next round then finds the
        // deadline expired.
        Wait(WaitFor::Data, static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// Returns when the socket has nothing left to write, which does not mean that the server has
// accepted it: that takes a reply. The deadline covers the whole of the data, not each part.
void SmtpClient::WriteAll(const QByteArray& data, int timeoutMs, bool reportProgress) {
    QDeadlineTimer deadline(timeoutMs);
    const qint64 total = data.size();
    if (!Connected()) {
        DropConnection();
        Fail(aborted_ ? QStringLiteral("Aborted") : QStringLiteral("The mail server closed the connection"));
    }
    // The whole command or message goes to the socket at once, so that the server
    // can read it in one piece; the event loop runs only for what the system cannot
    // take yet, and progress follows what it has taken.
    if (socket_->write(data) != total) {
        DropConnection();
        Fail(QStringLiteral("Cannot write to the mail server"));
    }
    socket_->flush();
    // Starts at -1 so that a first count of 0 is reported too.
    qint64 reported = -1;
    for (;;) {
        if (!Connected()) {
            DropConnection();
            Fail(aborted_ ? QStringLiteral("Aborted") : QStringLiteral("The mail server closed the connection"));
        }
        // With 1000 bytes in all and 400 still waiting, 600 count as sent.
        const qint64 sent = total - qMin<qint64>(total, socket_->bytesToWrite());
        if (reportProgress && OnPacketSent && sent != reported) {
            reported = sent;
            OnPacketSent(sent, total);
        }
        // Tested before the deadline, so a write that has just finished is not reported as a
        // time-out.
        if (sent == total) break;
        if (deadline.hasExpired() || aborted_) {
            DropConnection();
            Fail(aborted_ ? QStringLiteral("Aborted")
                          : QStringLiteral("The mail server took no data for %1 s").arg(timeoutMs / 1000));
        }
        Wait(WaitFor::Written, static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void SmtpClient::ResetTransaction() {
    if (!Connected()) return;
    try {
        Expect("RSET", {250});
    } catch (const ESmtpError&) {
        // A server that cannot reset leaves the connection unusable for the next message.
        DropConnection();
    }
}

// Everything that can be checked or built locally comes first, so a bad address or an unreadable
// file fails before the server has heard of the message. A successful return means that at least
// one recipient was accepted; the others are in Refusals().
void SmtpClient::SendMail() {
    refused_.clear();
    aborted_ = false;
    // The destructor runs on every way out, exceptions included, and after the handlers, so
    // OnFailure still sees the message.
    struct ClearAfter {
        SmtpClient* c;
        ~ClearAfter() {
            if (c->ClearParams) c->PostMessage.Clear();
        }
    } clearAfter{this};

    if (!Connected()) {
        bool handled = false;
        if (OnConnectionRequired) OnConnectionRequired(handled);
        if (!handled) Fail(QStringLiteral("Connection required"));
        // Raises by itself when it fails, without firing OnFailure.
        Connect();
    }
    const QString from = PostMessage.FromAddress.trimmed();
    const QStringList entries = PostMessage.Recipients();
    // Does not return, because Fail throws; the code after each call relies on that.
    auto failed = [this](const QString& why, int code = 0) {
        Status(1, QStringLiteral("Failure"));
        if (OnFailure) OnFailure();
        Fail(why, code);
    };
    if (from.isEmpty() || entries.isEmpty()) {
        bool handled = false;
        if (OnHeaderIncomplete) OnHeaderIncomplete(handled);
        failed(from.isEmpty() ? QStringLiteral("Header incomplete: no sender address")
                              : QStringLiteral("Header incomplete: no recipient"));
    }
    // This check admits ASCII alone, so toLatin1 in MAIL FROM loses nothing.
    if (!IsValidAddress(from)) failed(QStringLiteral("Invalid sender address: ") + SingleLine(from));
    // An entry may hold several addresses ("a@x.example; Comptes <b@x.example>").
    QList<Mailbox> recipients;
    // One entry that cannot be read stops the whole message, even when the others are good.
    for (const QString& r : entries) {
        const AddressList list = ParseAddressList(r);
        if (!list.Ok()) failed(QStringLiteral("Invalid recipient address: ") + SingleLine(r));
        recipients += list.mailboxes;
    }
    bool smtpUtf8 = false;
    for (const Mailbox& r : recipients) smtpUtf8 = smtpUtf8 || r.NeedsSmtpUtf8();
    // The extension is requested just when a recipient needs it and the server offers it.
    smtpUtf8 = smtpUtf8 && OffersSmtpUtf8();

    if (OnSendStart) OnSendStart();
    Status(1, QStringLiteral("Sending message"));
    QByteArray payload;
    try {
        MimeOptions options;
        options.Charset = Charset;
        options.OnEncodeStart = OnEncodeStart;
        options.OnEncodeEnd = OnEncodeEnd;
        payload = DotStuff(BuildMimeMessage(PostMessage, options));
    } catch (const ESmtpError& e) {
        failed(e.Text());
    }
    // The closing dot has to stand on a line of its own. It is added after DotStuff, which would
    // have doubled it.
    if (!payload.endsWith("\r\n")) payload += "\r\n";
    payload += ".\r\n";

    try {
        Expect("MAIL FROM:<" + from.toLatin1() + ">" + (smtpUtf8 ? QByteArray(" SMTPUTF8") : QByteArray()), {250});
        int accepted = 0;
        SmtpReply refusal;
        QString unsendable;
        for (const Mailbox& r : recipients) {
            const QString address = r.Address();
            if (r.NeedsSmtpUtf8() && !smtpUtf8) {
                unsendable = QStringLiteral(
                                 "the address %1 has accented letters before the \"@\", and the mail "
                                 "server does not take such addresses (no SMTPUTF8)")
                                 .arg(SingleLine(r.written));
                refused_ << Refusal{address, unsendable};
                if (OnRecipientNotFound) OnRecipientNotFound(address);
                continue;
            }
            // Not sent through Expect: a refused recipient is noted, and the message still goes to
            // the others.
            Command("RCPT TO:<" + address.toUtf8() + ">");
            const SmtpReply reply = ReadReply(TimeoutMs);
            lastReply_ = reply;
            if (reply.Code == 250 || reply.Code == 251) {
                ++accepted;
            } else {
                refused_ << Refusal{address, reply.Text()};
                // The last refusal is kept; it becomes the error if nobody is accepted.
                refusal = reply;
                if (OnRecipientNotFound) OnRecipientNotFound(address);
            }
        }
        if (accepted == 0) {
            // Code 0 means that no RCPT was refused by the server: all recipients were passed over
            // for lack of SMTPUTF8. MAIL FROM has been accepted by then, hence the reset, which
            // the handler below skips for code 0.
            if (refusal.Code == 0) {
                // Nothing was asked of the server: end the transaction it opened.
                ResetTransaction();
                throw ESmtpError(unsendable.left(1).toUpper() + unsendable.mid(1), 0);
            }
            throw ESmtpError(refusal.Text(), refusal.Code);
        }
        Expect("DATA", {354});
        // Uses the longer time limit and reports progress, since a message with attachments can be
        // large.
        WriteAll(payload, DataTimeoutMs, true);
        const SmtpReply done = ReadReply(DataTimeoutMs);
        lastReply_ = done;
        if (done.Code != 250) throw ESmtpError(done.Text(), done.Code);
    } catch (const ESmtpError& e) {
        // A refusal leaves the connection usable; reset it for the next message.
        if (e.ReplyCode() != 0) ResetTransaction();
        failed(e.Text(), e.ReplyCode());
    }
    Status(1, QStringLiteral("Success"));
    if (OnSuccess) OnSuccess();
}

QStringList SmtpClient::RefusedRecipients() const {
    QStringList out;
    for (const Refusal& r : refused_) out << r.address;
    return out;
}

// A refusal gives false, and so does 252, with which a server declines to say; a missing or lost
// connection raises.
bool SmtpClient::Verify(const QString& userName) {
    if (!Connected()) Fail(QStringLiteral("Connection required"));
    // SingleLine keeps a line break in the name from starting a second command.
    Command("VRFY " + SingleLine(userName).toUtf8());
    lastReply_ = ReadReply(TimeoutMs);
    return lastReply_.Code == 250 || lastReply_.Code == 251;
}

// Raises when the server refuses; otherwise the handler is called once for each line of the
// answer.
void SmtpClient::ExpandList(const QString& listName) {
    if (!Connected()) Fail(QStringLiteral("Connection required"));
    const SmtpReply reply = Expect("EXPN " + SingleLine(listName).toUtf8(), {250});
    for (const QString& line : reply.Lines) {
        if (OnMailListReturn) OnMailListReturn(line.trimmed());
    }
}

void SmtpClient::Disconnect() {
    if (!socket_) return;
    if (Connected()) {
        try {
            Expect("QUIT", {221}, kQuitTimeoutMs);
        } catch (const ESmtpError&) {
            // The connection goes either way; a server that does not say goodbye changes nothing.
        }
    }
    // Tested again because a failed QUIT may have dropped the connection; OnDisconnect has then
    // fired already, and DropConnection does nothing more.
    if (socket_) socket_->disconnectFromHost();
    DropConnection();
    Status(1, QStringLiteral("Disconnected"));
}

}  // namespace norvane::smtp
