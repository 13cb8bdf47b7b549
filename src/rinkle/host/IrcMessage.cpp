#include "IrcMessage.h"

namespace rinkle::host {

namespace {

qsizetype skipSpaces(QByteArrayView s, qsizetype i) {
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    return i;
}

qsizetype findSpace(QByteArrayView s, qsizetype i) {
    while (i < s.size() && s[i] != ' ') {
        ++i;
    }
    return i;
}

} // namespace

int IrcMessage::numeric() const {
    if (command.size() != 3) {
        return -1;
    }
    int v = 0;
    for (char c : command) {
        if (c < '0' || c > '9') {
            return -1;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

bool IrcMessage::isCommand(const char* upper) const {
    qsizetype i = 0;
    for (; upper[i] != '\0'; ++i) {
        if (i >= command.size()) {
            return false;
        }
        char c = command[i];
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
        if (c != upper[i]) {
            return false;
        }
    }
    return i == command.size();
}

QByteArrayView IrcMessage::sourceNick() const {
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] == '!' || source[i] == '@') {
            return source.first(i);
        }
    }
    return source;
}

QByteArrayView IrcMessage::sourceAddress() const {
    const qsizetype n = sourceNick().size();
    if (n >= source.size()) {
        return {};
    }
    QByteArrayView rest = source.sliced(n);
    if (rest.startsWith('!')) {
        rest = rest.sliced(1);
    }
    return rest;
}

QByteArray IrcMessage::tag(QByteArrayView key) const {
    qsizetype i = 0;
    while (i < tags.size()) {
        qsizetype end = i;
        while (end < tags.size() && tags[end] != ';') {
            ++end;
        }
        QByteArrayView item = tags.sliced(i, end - i);
        const qsizetype eq = item.indexOf('=');
        const QByteArrayView k = eq < 0 ? item : item.first(eq);
        if (k == key) {
            QByteArray value(""); // present: never null
            if (eq >= 0) {
                const QByteArrayView raw = item.sliced(eq + 1);
                value.reserve(raw.size());
                for (qsizetype j = 0; j < raw.size(); ++j) {
                    char c = raw[j];
                    if (c == '\\') {
                        if (++j >= raw.size()) {
                            break; // a lone trailing backslash is dropped
                        }
                        switch (raw[j]) {
                        case ':':
                            c = ';';
                            break;
                        case 's':
                            c = ' ';
                            break;
                        case 'r':
                            c = '\r';
                            break;
                        case 'n':
                            c = '\n';
                            break;
                        default:
                            c = raw[j];
                        }
                    }
                    value += c;
                }
            }
            return value;
        }
        i = end + 1;
    }
    return QByteArray();
}

bool ParseIrcLine(QByteArrayView line, IrcMessage& out) {
    out = IrcMessage();
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r')) {
        line.chop(1);
    }
    if (line.contains('\0') || line.contains('\r') || line.contains('\n')) {
        return false;
    }
    qsizetype i = skipSpaces(line, 0);
    if (i < line.size() && line[i] == '@') {
        const qsizetype end = findSpace(line, i);
        out.tags = line.sliced(i + 1, end - i - 1);
        i = skipSpaces(line, end);
    }
    if (i < line.size() && line[i] == ':') {
        const qsizetype end = findSpace(line, i);
        out.source = line.sliced(i + 1, end - i - 1);
        i = skipSpaces(line, end);
    }
    if (i >= line.size()) {
        return false;
    }
    {
        const qsizetype end = findSpace(line, i);
        out.command = line.sliced(i, end - i);
        i = end;
    }
    while (true) {
        i = skipSpaces(line, i);
        if (i >= line.size()) {
            break;
        }
        if (line[i] == ':' || out.paramCount == IrcMessage::kMaxParams - 1) {
            const bool colon = line[i] == ':';
            out.params[out.paramCount++] = line.sliced(colon ? i + 1 : i);
            out.hasTrailing = colon;
            break;
        }
        const qsizetype end = findSpace(line, i);
        out.params[out.paramCount++] = line.sliced(i, end - i);
        i = end;
    }
    return true;
}

bool IsSafeWireText(QByteArrayView text) {
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

QByteArray BuildIrcLine(QByteArrayView command, std::initializer_list<QByteArrayView> middle,
                        QByteArrayView trailing, bool withTrailing, int maxBytes) {
    if (command.isEmpty() || !IsSafeWireText(command) || command.contains(' ')) {
        return {};
    }
    QByteArray line;
    line.reserve(command.size() + 64 + trailing.size());
    line.append(command);
    for (QByteArrayView p : middle) {
        if (p.isEmpty() || p.startsWith(':') || p.contains(' ') || !IsSafeWireText(p)) {
            return {};
        }
        line += ' ';
        line.append(p);
    }
    if (withTrailing) {
        if (!IsSafeWireText(trailing)) {
            return {};
        }
        line += " :";
        line.append(trailing);
    }
    if (line.size() > maxBytes) {
        return {};
    }
    return line;
}

} // namespace rinkle::host
