/*
 * Runs a configured command and takes the first line it prints as an access token. The command
 * line is split into words here and no shell is started for it, so pipes and variables reach the
 * program as plain text. The two functions use std::nullopt in opposite ways: from
 * SplitCommandWords it means a line that cannot be split, from RunTokenCommand it means success,
 * and a returned text is the error.
 */
#include "norvane/smtp/token_command.h"

#include <QProcess>
#include <QStringList>

#include "norvane/smtp/mail_address.h"

namespace norvane::smtp {

namespace {

// What the command wrote on its error output, on one short line: a helper's own
// message ("not signed in") is what tells the office what to do.
QString ErrorLine(QProcess& p) {
    const QString text = SingleLine(QString::fromUtf8(p.readAllStandardError())).trimmed();
    return text.isEmpty() ? QString() : QStringLiteral(": ") + text.left(200);
}

}  // namespace

std::optional<QStringList> SplitCommandWords(const QString& line) {
    QStringList words;
    QString word;
    // Kept apart from word being empty so that a quoted empty argument survives: a '' b gives
    // three words, the middle one empty.
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i == line.size()) return std::nullopt;
            word += line[i];
        } else if (c == '\'') {
            const qsizetype end = line.indexOf('\'', i + 1);
            if (end < 0) return std::nullopt;
            word += line.mid(i + 1, end - i - 1);
            // Lands on the closing quote, which the loop's own ++i then passes. The word stays
            // open, so 'a b'c is the single word "a bc".
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == line.size()) return std::nullopt;
                if (line[i] == '"') break;
                // Inside double quotes a backslash escapes only what a shell lets it escape.
                if (line[i] == '\\' && i + 1 < line.size() && QStringLiteral("\"\\$`").contains(line[i + 1])) ++i;
                word += line[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord) words << word;
    return words;
}

std::optional<QString> RunTokenCommand(const QString& commandLine, QString& token, int timeoutMs) {
    token.clear();
    const std::optional<QStringList> split = SplitCommandWords(commandLine);
    if (!split) return QStringLiteral("\"Email Token Command\" has a quote or a backslash that is not closed");
    QStringList words = *split;
    if (words.isEmpty()) return QStringLiteral("\"Email Token Command\" is empty");
    const QString program = words.takeFirst();
    QProcess p;
    p.setProgram(program);
    p.setArguments(words);
    // A helper that asks for input meets end of file at once instead of waiting for an answer
    // until the timeout.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(timeoutMs)) {
        return QStringLiteral("The token command %1 cannot be started: %2").arg(program, p.errorString());
    }
    // This wait counts from zero again, so starting and running may each take up to timeoutMs.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Gives the killed process up to a second to end before p is destroyed.
        p.waitForFinished(1000);
        return QStringLiteral("The token command %1 gave no token within %2 s").arg(program).arg(timeoutMs / 1000);
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QStringLiteral("The token command %1 failed (exit code %2)%3")
            .arg(program)
            .arg(p.exitCode())
            .arg(ErrorLine(p));
    }
    QByteArray line = p.readAllStandardOutput();
    if (const qsizetype nl = line.indexOf('\n'); nl >= 0) line.truncate(nl);
    line = line.trimmed();
    // Access tokens are printable ASCII without spaces; anything else (a
    // prompt, a message) must not be sent as one.
    bool printable = !line.isEmpty();
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7F), so the
    // Latin-1 conversion below only meets ASCII.
    for (char c : line) printable = printable && c > 0x20 && c < 0x7F;
    if (!printable) {
        return QStringLiteral("The token command %1 printed no access token on its first line").arg(program);
    }
    token = QString::fromLatin1(line);
    return std::nullopt;
}

}  // namespace norvane::smtp
