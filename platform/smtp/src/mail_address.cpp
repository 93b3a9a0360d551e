/*
 * Takes address text as a person typed it apart into mailboxes that can be put in an SMTP command.
 * ParseAddressList leads: it turns away control characters, has SplitItems cut the text at
 * separators, then lets ReadName and ReadAddress judge each item, with AsciiDomain bringing the
 * domain to its ASCII form before IsDomain checks it. IsValidAddress is a separate, stricter path
 * that takes ASCII alone and converts nothing. The functions share no state and report failure by
 * return value: false, an empty string, or a filled problem text.
 */
#include "norvane/smtp/mail_address.h"

#include <idn2.h>

#include <cstdlib>

#include "norvane/smtp/post_message.h"

namespace norvane::smtp {

namespace {

// RFC 5322 "atext": the characters of an unquoted local part besides dots.
bool IsAtext(QChar c) {
    // The range test comes first because isLetterOrNumber accepts letters of every script; after
    // it, only ASCII letters and digits can pass.
    if (c.unicode() > 0x7E || c.unicode() <= 0x20) return false;
    if (c.isLetterOrNumber()) return true;
    static const QString kSpecials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return kSpecials.contains(c);
}

// The caller's character test decides on everything but the dots, so one function serves local
// parts and domains. "a.b" passes; "", ".a", "a." and "a..b" do not.
bool IsDotAtom(const QString& s, bool (*allowed)(QChar)) {
    if (s.isEmpty() || s.startsWith('.') || s.endsWith('.') || s.contains(QLatin1String(".."))) return false;
    for (QChar c : s) {
        if (c != '.' && !allowed(c)) return false;
    }
    return true;
}

bool IsDomainChar(QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == '-'); }

bool IsDomain(const QString& domain) {
    // The limits of 253 and 63 count ASCII characters, so an accented domain has to go through
    // AsciiDomain first. A single label without a dot passes.
    if (domain.size() > 253 || !IsDotAtom(domain, IsDomainChar)) return false;
    for (const QString& label : domain.split('.')) {
        if (label.size() > 63 || label.startsWith('-') || label.endsWith('-')) return false;
    }
    return true;
}

// A local part with accented letters (RFC 6531): atext or any printable
// non-ASCII character; spaces and controls stay refused.
bool IsUtf8Atext(QChar c) {
    if (c.unicode() >= 0x80) {
        return c.isPrint() && !c.isSpace() && c != QChar(0x2028) && c != QChar(0x2029);
    }
    return IsAtext(c);
}

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

// Splits at ";" and "," that are outside a quoted name and outside <...>.
QStringList SplitItems(const QString& text) {
    QStringList items;
    QString current;
    bool quoted = false;
    bool angle = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // An escaped character is copied along with its backslash, so that an escaped quote does
        // not end the quoted name. The backslash stays in the item because ReadName undoes the
        // escapes later.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"' && !angle) quoted = !quoted;
        if (!quoted && c == '<') angle = true;
        if (!quoted && c == '>') angle = false;
        if (!quoted && !angle && (c == ';' || c == ',')) {
            items << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last item is added even when empty: "a@b;" gives "a@b" and "", and ParseAddressList
    // passes over the empty one.
    items << current;
    return items;
}

// A display name: a quoted string ("Dupont, Marie") with its escapes undone, or
// words as written. Nothing that would be read as address syntax.
bool ReadName(const QString& raw, QString& name) {
    const QString t = raw.trimmed();
    if (t.startsWith('"')) {
        // A lone quote both starts and ends the text, hence the size test.
        if (t.size() < 2 || !t.endsWith('"')) return false;
        QString out;
        for (qsizetype i = 1; i + 1 < t.size(); ++i) {
            QChar c = t[i];
            if (c == '\\') {
                // Here the next character is the closing quote, so the backslash escapes it and
                // the string is left open.
                if (i + 2 >= t.size()) return false;
                c = t[++i];
            } else if (c == '"') {
                return false;
            }
            out += c;
        }
        name = out.simplified();
        return true;
    }
    for (QChar c : t) {
        if (c == '"' || c == '<' || c == '>' || c == '@' || c == ';' || c == ',') return false;
    }
    name = t.simplified();
    return true;
}

// Fills the box after all checks have passed, so a refused address leaves its local part and
// domain untouched. Lengths are counted in UTF-8 bytes: an accented letter takes two or more of
// the 64 allowed before the "@".
bool ReadAddress(const QString& address, Mailbox& box) {
    const qsizetype at = address.lastIndexOf('@');
    if (at <= 0 || address.indexOf('@') != at) return false;
    const QString local = address.left(at);
    if (local.toUtf8().size() > 64 || !IsDotAtom(local, IsUtf8Atext)) return false;
    const QString domain = AsciiDomain(address.mid(at + 1));
    if (domain.isEmpty() || local.toUtf8().size() + 1 + domain.size() > 254) return false;
    box.local = local;
    box.domain = domain;
    return true;
}

}  // namespace

bool Mailbox::NeedsSmtpUtf8() const {
    for (QChar c : local) {
        if (c.unicode() >= 0x80) return true;
    }
    return false;
}

// Gives an empty string for a domain that cannot be converted or fails IsDomain; callers test for
// that instead of catching an error.
QString AsciiDomain(const QString& domain) {
    const QString lower = domain.toLower();
    bool ascii = true;
    for (QChar c : lower) ascii = ascii && c.unicode() < 0x80;
    QString out = lower;
    if (!ascii) {
        // Labels are checked against IDNA 2008 as written, after composing
        // accents (a "é" typed as "e" + a combining accent is the same name).
        char* converted = nullptr;
        const QByteArray utf8 = lower.toUtf8();
        if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8.constData()), reinterpret_cast<uint8_t**>(&converted),
                           IDN2_NFC_INPUT) != IDN2_OK) {
            return {};
        }
        out = QString::fromLatin1(converted);
        // The library allocated this string, and it has already been copied into out.
        idn2_free(converted);
    }
    return IsDomain(out) ? out : QString();
}

// All or nothing: the first bad item empties the list and sets the problem text, so a caller never
// gets part of what was typed.
AddressList ParseAddressList(const QString& text) {
    AddressList list;
    // The whole text is checked before it is split, because trimmed() would quietly drop a line
    // break at the edge of an item.
    for (QChar c : text) {
        if (IsControl(c)) {
            list.problem = QStringLiteral("\"%1\" holds a line break or a control character").arg(SingleLine(text));
            return list;
        }
    }
    for (const QString& rawItem : SplitItems(text)) {
        const QString item = rawItem.trimmed();
        if (item.isEmpty()) continue;
        Mailbox box;
        box.written = item;
        QString address = item;
        bool ok = true;
        if (item.endsWith('>')) {
            // Taking the last "<" leaves an earlier one in the name, where ReadName refuses it
            // unless it is quoted. For "Name <a@b>" open is 5 and the size 10, so mid(6, 3) gives
            // "a@b".
            const qsizetype open = item.lastIndexOf('<');
            ok = open >= 0 && ReadName(item.left(open), box.name);
            if (ok) address = item.mid(open + 1, item.size() - open - 2).trimmed();
        }
        if (!ok || !ReadAddress(address, box)) {
            list.mailboxes.clear();
            list.problem = QStringLiteral("\"%1\" is not an e-mail address").arg(item);
            return list;
        }
        list.mailboxes << box;
    }
    if (list.mailboxes.isEmpty()) list.problem = QStringLiteral("no e-mail address");
    return list;
}

// Text that does not parse goes back trimmed but otherwise as typed; a good list loses its display
// names and is joined with commas.
QString MailtoRecipients(const QString& box) {
    const AddressList list = ParseAddressList(box);
    if (!list.Ok()) return box.trimmed();
    QStringList addresses;
    for (const Mailbox& m : list.mailboxes) addresses << m.Address();
    return addresses.join(',');
}

bool IsValidAddress(const QString& address) {
    if (address.size() > 254) return false;
    const qsizetype at = address.lastIndexOf('@');
    if (at <= 0 || address.indexOf('@') != at) return false;
    const QString local = address.left(at);
    return local.size() <= 64 && IsDotAtom(local, IsAtext) && IsDomain(address.mid(at + 1));
}

// A run of control characters, tabs included, becomes one space, and none is added at the start,
// at the end or beside an existing space: "a\r\nb" gives "a b" and "a\n" gives "a". Header and
// command texts pass through here so that they cannot begin a line of their own.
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

// The order is To, Cc, Bcc, with duplicates kept. An entry that holds several addresses comes back
// as one string; SendMail splits it with ParseAddressList.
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
