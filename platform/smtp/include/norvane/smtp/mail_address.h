#pragma once
// Checks on the values that end up in the SMTP dialogue or in a header line.
// Whatever the client records or settings hold, nothing may add a command or a
// header line, so each value is either cleaned or refused before it is used.
#include <QString>

namespace norvane::smtp {

// One plain address "local@domain": ASCII only, no spaces, no display name, no
// second address, no characters that a header or an SMTP command would read as
// syntax. Addresses with non-ASCII letters are refused: we do not speak SMTPUTF8.
bool IsValidAddress(const QString& address);

// A single-line header text: CR, LF and the other control characters become
// spaces, and runs of them collapse into one.
QString SingleLine(const QString& text);

}  // namespace norvane::smtp
