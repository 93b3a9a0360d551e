#pragma once
// The access token for an OAuth2 sign-in, from a command the office names (as
// mail programs on Linux get theirs): the program is started without a shell,
// its words split as a shell would split them ("a 'b c'" is two words), and the
// first line it prints is the token. The token is never part of a message.
#include <QString>
#include <QStringList>
#include <optional>

namespace norvane::smtp {

// Words as a POSIX shell splits them, without expanding anything: blanks
// separate, '...' keeps everything, "..." keeps everything but a backslash
// before " \ $ or `, a backslash outside quotes keeps the next character. Nothing when a quote
// or a final backslash is left open.
std::optional<QStringList> SplitCommandWords(const QString& line);

// The token in `token`, or what went wrong (in English, without the token).
std::optional<QString> RunTokenCommand(const QString& commandLine, QString& token, int timeoutMs = 60000);

}  // namespace norvane::smtp
