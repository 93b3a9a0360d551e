/*
 * Runs the mail servers the tests talk to as child processes and reads back what they stored. Each
 * Start function fills a fresh object: it sets the mail folder, makes a certificate where TLS is
 * wanted, starts the child and returns once a port is known, or throws. The aiosmtpd path picks a
 * port itself and probes it until it answers, while the two script paths read the port from the
 * child's first output line. The later calls only look at files in the object's temporary
 * directory, so they show what the child has written so far.
 */
#include "mail_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <stdexcept>

#ifndef NORVANE_SMTP_TEST_DIR
#error "NORVANE_SMTP_TEST_DIR must name tests/smtp"
#endif

namespace norvane::testing {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

QString Script(const char* name) { return QStringLiteral(NORVANE_SMTP_TEST_DIR "/") + QString::fromLatin1(name); }

// A completed TCP connection is the whole test; no SMTP is spoken. abort() drops the socket at
// once instead of waiting for a polite close.
bool Accepts(int port) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

// The address is also given as an IP entry in subjectAltName, where TLS clients look when they
// connect to a bare IP. -nodes leaves the key unencrypted, so a server can load it without a
// passphrase.
void MakeCertificate(const QString& dir) {
    QProcess openssl;
    openssl.start(QStringLiteral("/usr/bin/openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl could not make a test certificate");
    }
}

}  // namespace

// Binding to port 0 lets the system choose a free port. The number is not reserved after close(),
// so another process may take it before the caller does.
int ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

std::unique_ptr<MailServer> MailServer::StartAiosmtpd(bool tls, bool smtpUtf8) {
    std::unique_ptr<MailServer> s(new MailServer);
    s->mailDir_ = s->dir_.filePath("maildir");
    // MessageFiles() lists "new" only if it exists, so the folders are made before the child
    // starts.
    for (const char* sub : {"/tmp", "/new", "/cur"}) QDir().mkpath(s->mailDir_ + sub);
    QStringList args{"-m", "aiosmtpd", "-n"};
    if (smtpUtf8) args << "--smtputf8";
    if (tls) {
        MakeCertificate(s->dir_.path());
        // Given a certificate, aiosmtpd demands STARTTLS before mail unless told otherwise; this
        // keeps plain sessions possible too.
        args << "--tlscert" << s->dir_.filePath("cert.pem") << "--tlskey" << s->dir_.filePath("key.pem")
             << "--no-requiretls";
    }
    // port_ stays 0 until a probe succeeds, so it both drives the retry and marks failure. If the
    // chosen port was taken meanwhile, the child exits, the inner loop sees that it is no longer
    // running, and the next attempt uses another port.
    for (int attempt = 0; attempt < 5 && s->port_ == 0; ++attempt) {
        const int port = ClosedPort();
        s->process_.start(kPython, QStringList(args) << "-l" << QStringLiteral("127.0.0.1:%1").arg(port) << "-c"
                                                     << "aiosmtpd.handlers.Mailbox" << s->mailDir_);
        s->process_.waitForStarted(10000);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && s->process_.state() == QProcess::Running) {
            if (Accepts(port)) {
                s->port_ = port;
                break;
            }
            QThread::msleep(50);
        }
        if (s->port_ == 0) {
            // A QProcess cannot be started again while its child still runs.
            s->process_.kill();
            s->process_.waitForFinished(3000);
        }
    }
    if (s->port_ == 0) throw std::runtime_error("aiosmtpd did not start");
    return s;
}

std::unique_ptr<MailServer> MailServer::StartSecure(const QString& mode, const QString& login,
                                                    const QString& password) {
    std::unique_ptr<MailServer> s(new MailServer);
    MakeCertificate(s->dir_.path());
    s->mailDir_ = s->dir_.filePath("maildir");
    QStringList args{Script("secure_smtpd.py"), s->dir_.path(), s->dir_.filePath("cert.pem"),
                     s->dir_.filePath("key.pem"), mode};
    if (!login.isEmpty()) args << login << password;
    s->process_.start(kPython, args);
    if (!s->process_.waitForReadyRead(20000)) throw std::runtime_error("secure_smtpd.py did not start");
    s->port_ = s->process_.readLine().trimmed().toInt();
    // toInt() gives 0 for text that is not a number, so a garbled first line ends here as well.
    if (s->port_ == 0) throw std::runtime_error("secure_smtpd.py gave no port");
    return s;
}

QStringList MailServer::LoginAttempts() const {
    // No log file yet means no attempts, not an error.
    QFile f(dir_.filePath("auth.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

std::unique_ptr<MailServer> MailServer::StartFake(const QString& mode, const QString& arg) {
    std::unique_ptr<MailServer> s(new MailServer);
    // Messages lie directly in the temporary directory here, without maildir subfolders, so
    // MessageFiles() falls back to this folder.
    s->mailDir_ = s->dir_.path();
    QStringList args{Script("fake_smtp.py"), s->mailDir_, mode};
    if (!arg.isEmpty()) args << arg;
    s->process_.start(kPython, args);
    if (!s->process_.waitForReadyRead(10000)) throw std::runtime_error("fake_smtp.py did not start");
    s->port_ = s->process_.readLine().trimmed().toInt();
    if (s->port_ == 0) throw std::runtime_error("fake_smtp.py gave no port");
    return s;
}

// This body runs before the members are destroyed, so the child is stopped before dir_ removes the
// files it writes to. It also cleans up when a Start function throws.
MailServer::~MailServer() {
    process_.kill();
    process_.waitForFinished(3000);
}

QStringList MailServer::MessageFiles() const {
    QDir dir(QFileInfo::exists(mailDir_ + "/new") ? mailDir_ + "/new" : mailDir_);
    QFileInfoList files = dir.entryInfoList({"*"}, QDir::Files);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const auto ta = a.lastModified(), tb = b.lastModified();
        // Files with equal timestamps are ordered by name, which keeps the result stable between
        // calls.
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    QStringList out;
    for (const QFileInfo& f : files) {
        if (f.suffix() != "pem") out << f.absoluteFilePath();
    }
    return out;
}

// Returns whatever is there when time runs out, so the caller must check the size; it can also be
// more than count.
QStringList MailServer::WaitForMessages(int count) const {
    QDeadlineTimer deadline(5000);
    QStringList files = MessageFiles();
    while (files.size() < count && !deadline.hasExpired()) {
        QThread::msleep(20);
        files = MessageFiles();
    }
    return files;
}

QJsonObject ReadMessage(const QString& file) {
    QProcess p;
    p.start(kPython, {Script("read_mail.py"), file});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        throw std::runtime_error("read_mail.py failed: " + p.readAllStandardError().toStdString());
    }
    // Output that is not a JSON object gives an empty result instead of an exception.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

}  // namespace norvane::testing
