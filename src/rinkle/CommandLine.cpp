#include "CommandLine.h"

namespace rinkle {

QString QuoteArgument(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += u'\\';
        }
        out += c;
    }
    out += u'"';
    return out;
}

bool HasLineBreakOrNul(const QString& text) {
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0') {
            return true;
        }
    }
    return false;
}

std::optional<CommandLine> ParseCommandLine(const QString& input, QString* error) {
    auto fail = [&](const char* why) -> std::optional<CommandLine> {
        if (error) {
            *error = QString::fromLatin1(why);
        }
        return std::nullopt;
    };
    QString line = input;
    if (line.endsWith(QLatin1String("\r\n"))) {
        line.chop(2);
    }
    if (HasLineBreakOrNul(line)) {
        return fail("line holds CR, LF or NUL");
    }
    if (!line.startsWith(u'/')) {
        return fail("line does not start with /");
    }
    CommandLine cl;
    qsizetype i = 1;
    while (i < line.size() && line[i] != u' ') {
        ++i;
    }
    cl.command = line.mid(1, i - 1).toLower();
    if (cl.command.isEmpty()) {
        return fail("no command after /");
    }
    while (i < line.size() && line[i] == u' ') {
        ++i;
    }
    cl.rawArgs = line.mid(i);
    while (i < line.size()) {
        if (line[i] == u'"') {
            QString arg;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const QChar c = line[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                if (c == u'\\' && i < line.size() && (line[i] == u'"' || line[i] == u'\\')) {
                    arg += line[i++];
                    continue;
                }
                arg += c;
            }
            if (!closed) {
                return fail("unterminated quote");
            }
            if (i < line.size() && line[i] != u' ') {
                return fail("text directly after a closing quote");
            }
            cl.args.append(arg);
        } else {
            const qsizetype start = i;
            while (i < line.size() && line[i] != u' ') {
                ++i;
            }
            cl.args.append(line.mid(start, i - start));
        }
        while (i < line.size() && line[i] == u' ') {
            ++i;
        }
    }
    return cl;
}

} // namespace rinkle
