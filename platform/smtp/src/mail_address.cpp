#include "norvane/smtp/mail_address.h"

#include "norvane/smtp/post_message.h"

namespace norvane::smtp {

namespace {

// RFC 5322 "atext": the characters of an unquoted local part besides dots.
bool IsAtext(QChar c) {
    if (c.unicode() > 0x7E || c.unicode() <= 0x20) return false;
    if (c.isLetterOrNumber()) return true;
    static const QString kSpecials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return kSpecials.contains(c);
}

bool IsDotAtom(const QString& s, bool (*allowed)(QChar)) {
    if (s.isEmpty() || s.startsWith('.') || s.endsWith('.') || s.contains(QLatin1String(".."))) return false;
    for (QChar c : s) {
        if (c != '.' && !allowed(c)) return false;
    }
    return true;
}

bool IsDomainChar(QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == '-'); }

bool IsDomain(const QString& domain) {
    if (domain.size() > 253 || !IsDotAtom(domain, IsDomainChar)) return false;
    for (const QString& label : domain.split('.')) {
        if (label.size() > 63 || label.startsWith('-') || label.endsWith('-')) return false;
    }
    return true;
}

}  // namespace

bool IsValidAddress(const QString& address) {
    if (address.size() > 254) return false;
    const qsizetype at = address.lastIndexOf('@');
    if (at <= 0 || address.indexOf('@') != at) return false;
    const QString local = address.left(at);
    return local.size() <= 64 && IsDotAtom(local, IsAtext) && IsDomain(address.mid(at + 1));
}

QString SingleLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty() && !out.endsWith(' ') && c != ' ') out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

void TPostMessage::Clear() {
    const QString program = LocalProgram;
    *this = TPostMessage{};
    LocalProgram = program;
}

QStringList TPostMessage::Recipients() const {
    QStringList all;
    for (const QStringList* list : {&ToAddress, &ToCarbonCopy, &ToBlindCarbonCopy}) {
        for (const QString& a : *list) {
            if (!a.trimmed().isEmpty()) all << a.trimmed();
        }
    }
    return all;
}

}  // namespace norvane::smtp
