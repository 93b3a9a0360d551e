/*
 * Assembles the complete text of a mail in memory and prepares it for the DATA command.
 * BuildMimeMessage writes the headers, has TextPart choose the encoding of the body, and then
 * either returns a single-part message or wraps the body and the attachments in a multipart one.
 * The pieces are joined without further checks, so each helper has to end its lines with CRLF
 * itself and keep stray line breaks out of header values. DotStuff is not called here: the sender
 * applies it to the finished message.
 */
#include "norvane/smtp/mime_builder.h"

#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "norvane/smtp/mail_address.h"
#include "norvane/smtp/smtp_error.h"

namespace norvane::smtp {

namespace {

// A multiple of 4, so a base64 line ends on a whole group; quoted-printable keeps one of the 76
// columns for its soft break sign.
constexpr int kMaxLine = 76;
const QByteArray kCrlf = "\r\n";

// For header values: control characters fail here, while IsAscii lets them through because body
// text carries CR and LF.
bool IsPrintableAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

bool IsAscii(const QByteArray& bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return true;
}

// Splits text at every CR, LF or CRLF, so a body line that carries its own
// breaks cannot leave a bare CR or LF in the message.
QStringList SplitLines(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        QString l = line;
        // CRLF is replaced before the lone CR, otherwise one CRLF would count as two breaks.
        // "a\r\nb\rc" gives three lines.
        l.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
        out << l.split('\n');
    }
    return out;
}

QByteArray QuotedString(const QByteArray& ascii) {
    QByteArray out = "\"";
    for (char c : ascii) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A name with one of these characters has to be quoted, or it would be read as address syntax: the
// comma in "Dupont, Marie" would end the mailbox.
bool NeedsQuoting(const QByteArray& phrase) {
    static const QByteArray kSpecials = "()<>[]:;@\\,.\"";
    for (char c : phrase) {
        if (kSpecials.contains(c)) return true;
    }
    return false;
}

QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Room for the text plus two bytes of CRLF per line: 100 bytes of data make 136 characters on
    // two lines, and 136 + 2 + 2 = 140 is exactly what is written.
    out.reserve(b64.size() + b64.size() / kMaxLine * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += kMaxLine) {
        out.append(b64.constData() + i, qMin<qsizetype>(kMaxLine, b64.size() - i));
        out += kCrlf;
    }
    return out;
}

// Parameter value of Content-Type / Content-Disposition: a quoted string for
// ASCII names, RFC 2231 percent-encoding for the others.
QByteArray FileNameParameter(const QByteArray& param, const QString& fileName) {
    const QString clean = SingleLine(fileName);
    if (IsPrintableAscii(clean)) return param + "=" + QuotedString(clean.toLatin1());
    // For "é.pdf" and the parameter "name" this gives name*=utf-8''%C3%A9.pdf, without quotes.
    return param + "*=utf-8''" + clean.toUtf8().toPercentEncoding();
}

// The delimiter has to stand at the start of a line. This holds because the text part and
// Base64Lines end what they write with CRLF, and an empty body leaves the blank line after its
// headers.
void AttachmentPart(QByteArray& out, const QByteArray& boundary, const QString& name, const QByteArray& bytes) {
    out += "--" + boundary + kCrlf;
    out += "Content-Type: " + AttachmentContentType(name).toLatin1() + "; " + FileNameParameter("name", name) + kCrlf;
    out += "Content-Transfer-Encoding: base64" + kCrlf;
    out += "Content-Disposition: attachment; " + FileNameParameter("filename", name) + kCrlf + kCrlf;
    out += Base64Lines(bytes);
}

QByteArray TextPart(const QStringList& bodyLines, const QString& asciiCharset, QByteArray& headers) {
    QByteArray text = SplitLines(bodyLines).join(QStringLiteral("\r\n")).toUtf8();
    if (!text.isEmpty()) text += kCrlf;
    const bool ascii = IsAscii(text);
    bool longLine = false;
    // The pieces still carry their CR, so a line of 997 characters is the longest that stays 7bit;
    // one more gives 999 - 1 + 1 = 999 bytes and switches the whole body to quoted-printable.
    for (const QByteArray& l : text.split('\n')) longLine = longLine || l.size() > 998;
    // The configured charset is named for a pure ASCII body alone, since the bytes are always
    // UTF-8 and the two agree just for ASCII.
    const QString charset = ascii && !asciiCharset.isEmpty() ? asciiCharset : QStringLiteral("utf-8");
    headers = "Content-Type: text/plain; charset=" + charset.toLatin1() + kCrlf;
    if (ascii && !longLine) {
        headers += "Content-Transfer-Encoding: 7bit" + kCrlf;
        return text;
    }
    headers += "Content-Transfer-Encoding: quoted-printable" + kCrlf;
    return EncodeQuotedPrintable(text);
}

}  // namespace

QByteArray EncodeHeaderText(const QString& text) {
    // Long ASCII text is encoded too, because encoded words can be folded over several lines and
    // so stay within the line length limit.
    if (IsPrintableAscii(text) && text.size() <= 900) return text.toLatin1();
    // 75 characters per word minus "=?utf-8?B?" and "?=" leave 63 for base64,
    // that is 45 bytes of UTF-8, cut only between characters.
    constexpr int kMaxBytes = 45;
    QByteArrayList words;
    QByteArray chunk;
    // Going by code points keeps a character that takes two UTF-16 units in one piece.
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        const QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toUtf8();
        // Tested before adding, so a chunk stays within 45 bytes. Thirty "é" are 60 bytes: the
        // first word takes 22 of them (44 bytes), the second the other 8.
        if (chunk.size() + bytes.size() > kMaxBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty()) words << chunk;
    QByteArrayList encoded;
    for (const QByteArray& w : words) encoded << "=?utf-8?B?" + w.toBase64() + "?=";
    // Line break and space fold the header; a reader drops the blank between neighbouring encoded
    // words, so the text joins up again.
    return encoded.join("\r\n ");
}

QByteArray FormatMailbox(const QString& name, const QString& address) {
    const QByteArray addr = SingleLine(address).remove(' ').toLatin1();
    const QString cleanName = SingleLine(name).trimmed();
    if (cleanName.isEmpty()) return addr;
    QByteArray phrase;
    if (IsPrintableAscii(cleanName)) {
        phrase = cleanName.toLatin1();
        if (NeedsQuoting(phrase)) phrase = QuotedString(phrase);
    } else {
        // An encoded word is left unquoted, because inside quotes it would be shown as it stands
        // instead of being decoded.
        phrase = EncodeHeaderText(cleanName);
    }
    return phrase + " <" + addr + ">";
}

QByteArray EncodeQuotedPrintable(const QByteArray& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    const QByteArrayList lines = text.split('\n');
    for (qsizetype li = 0; li < lines.size(); ++li) {
        QByteArray line = lines[li];
        // The CR belongs to the line end and is written again with the hard break; left in, it
        // would be encoded as =0D.
        if (line.endsWith('\r')) line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // A blank at the end of a line is encoded (=20 or =09), since mail systems may strip
            // trailing blanks.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
                piece = QByteArray(1, static_cast<char>(c));
            } else {
                piece = QByteArray("=") + kHex[c >> 4] + kHex[c & 15];
            }
            // A piece is moved whole, so an escape is never cut in two. At column 73 a
            // three-character escape would reach 76, leaving no room for the "=", so the line is
            // broken first.
            if (column + piece.size() > kMaxLine - 1) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += static_cast<int>(piece.size());
        }
        // Text that ends in CRLF splits into a last empty piece, which gets no break, so the
        // result ends in exactly one CRLF.
        if (li + 1 < lines.size()) out += kCrlf;
    }
    return out;
}

QByteArray DotStuff(const QByteArray& message) {
    QByteArray out;
    out.reserve(message.size() + 16);
    const char* const end = message.constData() + message.size();
    const char* copied = message.constData();
    // Line by line: only a line's first character can need a second dot.
    for (const char* line = copied; line < end;) {
        // What lies before the dot is copied, then the extra dot; the original dot opens the next
        // stretch to copy. ".a\r\nb" becomes "..a\r\nb".
        if (*line == '.') {
            out.append(copied, line - copied);
            out += '.';
            copied = line;
        }
        const void* newline = std::memchr(line, '\n', static_cast<size_t>(end - line));
        if (!newline) break;
        line = static_cast<const char*>(newline) + 1;
    }
    out.append(copied, end - copied);
    return out;
}

QString AttachmentContentType(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == "doc") return QStringLiteral("application/msword");
    if (ext == "rtf") return QStringLiteral("application/rtf");
    if (ext == "pdf") return QStringLiteral("application/pdf");
    if (ext == "txt") return QStringLiteral("text/plain");
    if (ext == "csv") return QStringLiteral("text/csv");
    if (ext == "htm" || ext == "html") return QStringLiteral("text/html");
    return QStringLiteral("application/octet-stream");
}

// Blind-copy addresses are not written to any header here; they appear in the envelope alone,
// through Recipients().
QByteArray BuildMimeMessage(const TPostMessage& message, const MimeOptions& options) {
    QByteArray head;
    auto header = [&head](const QByteArray& name, const QByteArray& value) { head += name + ": " + value + kCrlf; };
    const QDateTime date = options.Date.isValid() ? options.Date : QDateTime::currentDateTime();
    header("Date", date.toString(Qt::RFC2822Date).toLatin1());
    header("From", FormatMailbox(message.FromName, message.FromAddress));
    auto addressList = [](const QStringList& list) {
        QByteArrayList items;
        for (const QString& a : list) {
            if (!a.trimmed().isEmpty()) items << FormatMailbox(QString(), a.trimmed());
        }
        return items.join(",\r\n ");
    };
    if (const QByteArray to = addressList(message.ToAddress); !to.isEmpty()) header("To", to);
    if (const QByteArray cc = addressList(message.ToCarbonCopy); !cc.isEmpty()) header("Cc", cc);
    header("Subject", EncodeHeaderText(SingleLine(message.Subject)));
    QString domain = options.MessageIdDomain;
    if (domain.isEmpty()) domain = message.FromAddress.section('@', 1);
    // IsValidAddress wants a whole address, so a dummy local part is put before the domain to
    // check it.
    if (domain.isEmpty() || !IsValidAddress("x@" + domain)) domain = QStringLiteral("localhost");
    header("Message-ID", "<" + QUuid::createUuid().toString(QUuid::Id128).toLatin1() + "@" + domain.toLatin1() + ">");
    if (!message.LocalProgram.isEmpty()) header("X-Mailer", EncodeHeaderText(SingleLine(message.LocalProgram)));
    header("MIME-Version", "1.0");

    QByteArray textHeaders;
    const QByteArray text = TextPart(message.Body, options.Charset, textHeaders);
    // These same headers describe the whole message here, and only its first part in the multipart
    // case below.
    if (message.Attachments.isEmpty() && message.Documents.isEmpty()) return head + textHeaders + kCrlf + text;

    // The random boundary contains "=_", which neither base64 nor quoted-printable can produce,
    // and the unique id keeps it from matching plain 7bit text.
    const QByteArray boundary = options.Boundary.isEmpty()
                                    ? "=_norvane_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1()
                                    : options.Boundary.toLatin1();
    QByteArray out = head;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrlf + kCrlf;
    out += "This is a multi-part message in MIME format." + kCrlf + kCrlf;
    out += "--" + boundary + kCrlf + textHeaders + kCrlf + text;
    for (const QString& path : message.Attachments) {
        if (options.OnEncodeStart) options.OnEncodeStart(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // OnEncodeEnd does not fire for this file, and the text built so far is discarded.
            throw ESmtpError(QStringLiteral("Cannot read the attachment %1: %2").arg(path, file.errorString()));
        }
        // The recipient sees the bare file name, not the folder it came from. The file is read
        // into memory whole.
        AttachmentPart(out, boundary, QFileInfo(path).fileName(), file.readAll());
        if (options.OnEncodeEnd) options.OnEncodeEnd(path);
    }
    // Documents are already in memory and fire no encode events.
    for (const TAttachedDocument& d : message.Documents) AttachmentPart(out, boundary, d.FileName, d.Bytes);
    out += "--" + boundary + "--" + kCrlf;
    return out;
}

}  // namespace norvane::smtp
