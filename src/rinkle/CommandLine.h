#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Command lines of the host ("/whois nick", "/ctcp "text" nick", ...): the one
// definition of their quoting, used by the callers that build lines and by the
// host's interpreter that reads them.
//
//   line      = "/" command { spaces argument } [ CR LF ]
//   argument  = quoted | bare
//   bare      = one or more characters other than space, not starting with '"'
//   quoted    = '"' { char | '\"' | '\\' } '"'
//
// Inside a quoted argument, \" stands for a double quote and \\ for a
// backslash; a backslash before any other character stands for itself. A
// quoted argument may be empty and may hold spaces. CR, LF and NUL may not
// appear anywhere in a line (a single CR LF at its very end is the line's end):
// a line that holds one is refused whole, so that no text can carry a second
// command or a second IRC line.
namespace rinkle {

struct CommandLine {
    QString command;  // lower-cased, without the "/"
    QStringList args; // arguments, unquoted
    QString rawArgs;  // the text after the command and its spaces, as written
};

// The argument in quotes, with its quotes and backslashes escaped.
QString QuoteArgument(const QString& text);

// True when the text holds CR, LF or NUL.
bool HasLineBreakOrNul(const QString& text);

// Parses a line. Nothing (and *error) for a line with CR, LF or NUL inside, a
// line that does not start with "/", or an unterminated quote.
std::optional<CommandLine> ParseCommandLine(const QString& line, QString* error = nullptr);

} // namespace rinkle
