#pragma once
// Builds the RFC 5322 / MIME text of a TPostMessage: header, plain-text body and
// base64 attachments, every line ended by CRLF. The transport adds dot-stuffing.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

#include "norvane/smtp/post_message.h"

namespace norvane::smtp {

struct MimeOptions {
    QString Charset = "us-ascii";  // named for an ASCII body; UTF-8 takes over otherwise
    QDateTime Date;                // the "Date" header; now when not valid
    QString MessageIdDomain;       // right side of Message-ID; the sender's domain when empty
    QString Boundary;              // multipart boundary; a random one when empty
    std::function<void(const QString& file)> OnEncodeStart;
    std::function<void(const QString& file)> OnEncodeEnd;
};

// Throws ESmtpError when an attachment cannot be read.
QByteArray BuildMimeMessage(const TPostMessage& message, const MimeOptions& options = {});

// RFC 2047 "B" encoded words for a header text that holds non-ASCII characters;
// plain ASCII comes back as it is. Words never exceed 75 characters and never
// split a character.
QByteArray EncodeHeaderText(const QString& text);

// Display name and address as a header value: "Name <a@b>", quoted or encoded
// as the name needs.
QByteArray FormatMailbox(const QString& name, const QString& address);

// Quoted-printable body text (RFC 2045), CRLF line ends kept as hard breaks.
QByteArray EncodeQuotedPrintable(const QByteArray& text);

// The message as it goes after DATA: a "." is doubled at the start of every line.
QByteArray DotStuff(const QByteArray& message);

// The media type used for an attachment, from its file name's extension.
QString AttachmentContentType(const QString& fileName);

}  // namespace norvane::smtp
