#pragma once
// The statement run's mail transport straight over the SMTP client: one client
// per connection, each on the thread that sends through it, waiting on its
// socket (no event loop and no window involved).
#include <QString>

#include "email_run.h"
#include "sttm/statement_run.h"

namespace norvane::sttm {

struct SmtpSender {
    QString name, address, subject;  // the From header's name and address, the subject
};

class SmtpTransport final : public MailTransport {
public:
    SmtpTransport(SmtpConnectionSettings connection, SmtpSender sender)
        : connection_(std::move(connection)), sender_(std::move(sender)) {}
    std::unique_ptr<MailConnection> Connect() override;

private:
    SmtpConnectionSettings connection_;
    SmtpSender sender_;
};

}  // namespace norvane::sttm
