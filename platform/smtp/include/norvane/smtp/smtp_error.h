#pragma once
// A failed SMTP operation. ReplyCode is the server's three-digit answer, or 0
// when the failure happened on our side (no connection, time-out, bad address).
#include <QString>

#include "norvane/rtl/exceptions.h"

namespace norvane::smtp {

class ESmtpError : public norvane::Exception {
public:
    ESmtpError(const QString& message, int replyCode = 0)
        : Exception(message.toStdString()), replyCode_(replyCode), text_(message) {}
    int ReplyCode() const { return replyCode_; }
    const QString& Text() const { return text_; }

private:
    int replyCode_;
    QString text_;
};

}  // namespace norvane::smtp
