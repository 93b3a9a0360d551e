#pragma once
// SMTP client component: one connection, one message at a time, with events
// that a form can turn into status texts and questions.
//
// Every operation completes before it returns; while it waits for the server it
// runs a local event loop, so windows keep painting, and every wait has a
// time-out, so a silent server cannot hang the caller. Failures raise ESmtpError
// after the matching event has fired.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "norvane/smtp/post_message.h"
#include "norvane/smtp/smtp_error.h"
#include "norvane/smtp/smtp_reply.h"

class QTcpSocket;
class QSslSocket;

namespace norvane::smtp {

enum class TlsPolicy {
    WhenOffered,  // STARTTLS whenever the server offers it, certificate checked
    Required,     // STARTTLS or no connection at all
    Implicit,     // TLS from the first byte (port 465)
    Never,        // stay in clear text (a relay on the same machine)
};

// "starttls-if-offered", "starttls", "tls", "none" (any letter case, blanks
// around ignored); nothing for any other word. Empty reads as the default.
std::optional<TlsPolicy> TlsPolicyFromName(const QString& name);

class SmtpClient : public QObject {
public:
    explicit SmtpClient(QObject* parent = nullptr);
    ~SmtpClient() override;

    // Settings.
    QString Host;
    int Port = 25;
    QString UserID;           // announced in the greeting (EHLO)
    int ReportLevel = 0;      // status texts above this level are not passed on
    bool ClearParams = true;  // clear PostMessage after every send
    QString Charset = QStringLiteral("us-ascii");
    int TimeoutMs = 30000;       // longest wait for one server answer or write
    int DataTimeoutMs = 120000;  // wait for the answer to the end of a message
    // Waits on the socket itself instead of running the event loop: for a
    // program without windows to keep painted (a batch run), one wake-up per
    // answer instead of several. Abort() cannot end such a wait early.
    bool WaitOnSocket = false;
    TlsPolicy Tls = TlsPolicy::WhenOffered;
    QList<QSslCertificate> CaCertificates;  // trusted besides the system's own
    // A login, when the server wants one. It is sent (AUTH PLAIN or LOGIN, or
    // XOAUTH2 with an access token) only over an encrypted connection; neither
    // the password nor the token is ever shown in a status text or an error.
    enum class SignIn { Password, OAuth2 };
    SignIn Auth = SignIn::Password;
    QString Login;
    QString Password;
    QString AccessToken;  // for SignIn::OAuth2

    TPostMessage PostMessage;

    // Events. Handlers are optional; a handler that sets `handled` asks the
    // component to go on (try the new Host once more, or connect first).
    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void(const QString& text)> OnStatus;
    std::function<void()> OnHostResolved;
    std::function<void(bool& handled)> OnInvalidHost;
    std::function<void()> OnConnectionFailed;
    std::function<void(bool& handled)> OnConnectionRequired;
    std::function<void()> OnSendStart;
    std::function<void(qint64 sent, qint64 total)> OnPacketSent;
    std::function<void()> OnSuccess;
    std::function<void()> OnFailure;
    std::function<void(const QString& file)> OnEncodeStart;
    std::function<void(const QString& file)> OnEncodeEnd;
    std::function<void(bool& handled)> OnHeaderIncomplete;
    std::function<void(const QString& address)> OnRecipientNotFound;
    std::function<void(const QString& address)> OnMailListReturn;

    // Operations.
    void Connect();
    void Disconnect();
    void SendMail();
    bool Verify(const QString& userName);
    void ExpandList(const QString& listName);
    // Stops the wait in progress (its operation raises) and drops the connection.
    void Abort();

    bool Connected() const;
    bool Encrypted() const;
    const SmtpReply& LastReply() const { return lastReply_; }
    // The recipients of the last message the server did not take (their
    // envelope address), and why, in the order they were given.
    struct Refusal {
        QString address;
        QString why;
    };
    QStringList RefusedRecipients() const;
    const QList<Refusal>& Refusals() const { return refused_; }
    // The server offers SMTPUTF8 (addresses with accented letters before the "@").
    bool OffersSmtpUtf8() const { return extensions_.contains(QStringLiteral("SMTPUTF8")); }

private:
    void OpenSocket(const QString& host);
    void Greet();
    void StartTls();
    void Authenticate();
    SmtpReply SignInOAuth2();
    void WaitEncrypted(QSslSocket* ssl);
    void Command(const QByteArray& line);
    SmtpReply Expect(const QByteArray& command, std::initializer_list<int> okCodes, int timeoutMs = 0);
    SmtpReply ReadReply(int timeoutMs);
    bool TakeReply(SmtpReply& reply);
    void WriteAll(const QByteArray& data, int timeoutMs, bool reportProgress);
    enum class WaitFor { Data, Connected, Encrypted, Written };
    void Wait(WaitFor what, int timeoutMs);
    void Status(int level, const QString& text);
    void DropConnection();
    void ResetTransaction();
    [[noreturn]] void Fail(const QString& message, int code = 0);

    QPointer<QTcpSocket> socket_;
    QByteArray buffer_;
    QStringList extensions_;
    QStringList authMechanisms_;
    SmtpReply lastReply_;
    QList<Refusal> refused_;
    bool aborted_ = false;
    bool waiting_ = false;
    qint64 written_ = 0;
};

}  // namespace norvane::smtp
