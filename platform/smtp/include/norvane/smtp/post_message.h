#pragma once
// One outgoing message as the caller fills it in before SmtpClient::SendMail.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvane::smtp {

// A document attached from memory: no file is made for it.
struct TAttachedDocument {
    QString FileName;  // the name the recipient sees; its extension gives the media type
    QByteArray Bytes;
};

struct TPostMessage {
    QString FromAddress;
    QString FromName;
    QStringList ToAddress;
    QStringList ToCarbonCopy;
    QStringList ToBlindCarbonCopy;
    QString Subject;
    QStringList Body;                    // one entry per line of the plain-text body
    QStringList Attachments;             // full file names
    QList<TAttachedDocument> Documents;  // attached after the files
    QString LocalProgram;                // sent as the "X-Mailer" header when not empty

    // Empties every field but LocalProgram, which belongs to the component.
    void Clear();
    // Every address the server is asked to deliver to, empty entries passed over.
    QStringList Recipients() const;
};

}  // namespace norvane::smtp
