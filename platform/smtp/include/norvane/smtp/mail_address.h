#pragma once
// Checks on the values that end up in the SMTP dialogue or in a header line.
// Whatever the client records or settings hold, nothing may add a command or a
// header line, so each value is either cleaned or refused before it is used.
#include <QList>
#include <QString>

namespace norvane::smtp {

// One plain address "local@domain": ASCII only, no spaces, no display name, no
// second address, no characters that a header or an SMTP command would read as
// syntax. Used for the sender and for host-name shapes.
bool IsValidAddress(const QString& address);

// One recipient as the e-mail box may hold it: a display name (may be empty),
// the local part as written (it may hold accented letters, which only a server
// offering SMTPUTF8 takes) and the domain in its ASCII form (an accented domain
// is converted with IDNA 2008, "société.example" -> "xn--socit-esab.example").
struct Mailbox {
    QString name;
    QString local;
    QString domain;
    QString written;  // the address as the user wrote it, for messages

    // "local@domain" for the envelope and the headers.
    QString Address() const { return local + '@' + domain; }
    // True when the local part has non-ASCII letters: the server must offer SMTPUTF8.
    bool NeedsSmtpUtf8() const;
};

// Every address of a box: separated by ";" or ",", each a plain address
// ("a@x.example") or a name and an address ("Comptes <a@x.example>",
// "\"Dupont, Marie\" <m@x.example>"). Empty items between separators are passed
// over. `problem` says what is wrong with the first item that is not an address
// (in English, naming it); the list is then empty.
struct AddressList {
    QList<Mailbox> mailboxes;
    QString problem;
    bool Ok() const { return problem.isEmpty() && !mailboxes.isEmpty(); }
};
AddressList ParseAddressList(const QString& text);

// The recipients of a "mailto:" link for the box: its addresses separated by
// commas, as links write them; the box as typed when it does not read as a
// list of addresses (the mail program then shows the user what is wrong).
QString MailtoRecipients(const QString& box);

// The ASCII form of a domain (IDNA 2008 for labels with non-ASCII letters),
// lower case; empty when it is not a domain name.
QString AsciiDomain(const QString& domain);

// A single-line header text: CR, LF and the other control characters become
// spaces, and runs of them collapse into one.
QString SingleLine(const QString& text);

}  // namespace norvane::smtp
