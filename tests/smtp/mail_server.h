#pragma once
// SMTP peers for tests, all on 127.0.0.1: Debian's aiosmtpd saving into a
// maildir, or fake_smtp.py in one of its misbehaving modes. Each server is a
// child process that dies with this object.
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace norvane::testing {

class MailServer {
public:
    // aiosmtpd with the Mailbox handler; tls adds STARTTLS with a fresh
    // self-signed certificate for 127.0.0.1 (CertificatePath()); smtpUtf8
    // offers SMTPUTF8 (addresses with accented letters before the "@").
    static std::unique_ptr<MailServer> StartAiosmtpd(bool tls = false, bool smtpUtf8 = false);
    // secure_smtpd.py MODE [LOGIN PASSWORD] with a fresh certificate for
    // 127.0.0.1 (CertificatePath()); see that script for the modes.
    static std::unique_ptr<MailServer> StartSecure(const QString& mode, const QString& login = {},
                                                   const QString& password = {});
    // fake_smtp.py MODE [ARG]; see that script for the modes.
    static std::unique_ptr<MailServer> StartFake(const QString& mode, const QString& arg = {});
    ~MailServer();

    int Port() const { return port_; }
    QString CertificatePath() const { return dir_.filePath("cert.pem"); }
    // Files of the messages received so far, oldest first.
    QStringList MessageFiles() const;
    // Waits up to a few seconds for `count` messages (aiosmtpd writes after it answers).
    QStringList WaitForMessages(int count) const;
    // Login attempts the secure server saw ("PLAIN alice"), oldest first.
    QStringList LoginAttempts() const;

private:
    MailServer() = default;
    QTemporaryDir dir_;
    QString mailDir_;
    QProcess process_;
    int port_ = 0;
};

// One saved message as Python's email package reads it (read_mail.py).
QJsonObject ReadMessage(const QString& file);

// A port on 127.0.0.1 where nobody listens (just closed).
int ClosedPort();

}  // namespace norvane::testing
