#include "smtp_transport.h"

#include <QCoreApplication>
#include <QEvent>

#include "norvane/smtp/smtp_client.h"

namespace norvane::sttm {

namespace {

class SmtpConnection final : public MailConnection {
public:
    SmtpConnection(const SmtpConnectionSettings& c, const SmtpSender& sender) : sender_(sender) {
        client_.Host = c.host;
        client_.Port = c.port;
        client_.UserID = c.userId;
        client_.Tls = c.tls;
        client_.CaCertificates = c.caCertificates;
        client_.Login = c.login;
        client_.Password = c.password;
        client_.ReportLevel = 0;
        client_.ClearParams = true;
        client_.Charset = "us-ascii";
        client_.WaitOnSocket = true;  // no event loop on a sender's thread
        client_.PostMessage.LocalProgram = "NetMasters SMTP Demo";
    }
    ~SmtpConnection() override { Close(); }

    void Begin(std::string& why) {
        try {
            client_.Connect();
        } catch (const smtp::ESmtpError& e) {
            why = e.Text().toStdString();
        }
    }

    bool Open() const override { return client_.Connected(); }

    std::vector<MailReply> Send(const std::vector<const OutgoingMail*>& mails) override {
        std::vector<MailReply> replies;
        for (const OutgoingMail* m : mails) replies.push_back(SendOne(*m));
        return replies;
    }

    void Close() override {
        client_.Disconnect();
        // The socket goes by a deferred delete, which a thread without an
        // event loop has to ask for, or every connection of the run stays.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    MailReply SendOne(const OutgoingMail& m) {
        smtp::TPostMessage& p = client_.PostMessage;
        p.FromAddress = sender_.address;
        p.FromName = sender_.name;
        p.Subject = sender_.subject;
        p.ToAddress = QStringList{QString::fromStdString(m.to)};
        // The lines as a text box would hold them: a name or contact with a
        // line break in it gives two lines.
        p.Body = m.body.join('\n').split('\n');
        p.Documents = {{QString::fromStdString(m.attachmentName), m.attachment}};
        try {
            client_.SendMail();
            return {m.id, MailStatus::Accepted, client_.LastReply().Text().toStdString()};
        } catch (const smtp::ESmtpError& e) {
            // 421: the server is closing this connection (a limit of messages
            // per connection) and took nothing; any other answer refuses the
            // mail; no answer at all leaves it unknown, so it is not sent again.
            const MailStatus status = e.ReplyCode() == 421 ? MailStatus::NotStarted
                                      : e.ReplyCode() != 0 ? MailStatus::Refused
                                                           : MailStatus::Unknown;
            return {m.id, status, e.Text().toStdString()};
        }
    }

    smtp::SmtpClient client_;
    SmtpSender sender_;
};

}  // namespace

std::unique_ptr<MailConnection> SmtpTransport::Connect() {
    auto connection = std::make_unique<SmtpConnection>(connection_, sender_);
    std::string why;
    connection->Begin(why);
    if (!connection->Open()) throw EMailConnection(why);
    return connection;
}

}  // namespace norvane::sttm
