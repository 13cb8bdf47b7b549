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

namespace {

bool isFormattingByte(char c) {
    switch (c) {
    case '\x02':
    case '\x03':
    case '\x04':
    case '\x0F':
    case '\x11':
    case '\x16':
    case '\x1D':
    case '\x1E':
    case '\x1F':
        return true;
    default:
        return false;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// How many of the characters at text[i..] satisfy the test, at most max.
template <typename Test> qsizetype run(QByteArrayView text, qsizetype i, qsizetype max, Test test) {
    qsizetype n = 0;
    while (n < max && i + n < text.size() && test(text[i + n])) {
        ++n;
    }
    return n;
}

} // namespace

QByteArrayView StripIrcFormatting(QByteArrayView text, QByteArray& buffer) {
    qsizetype i = 0;
    while (i < text.size() && !isFormattingByte(text[i])) {
        ++i;
    }
    if (i == text.size()) {
        return text;
    }
    buffer.clear();
    buffer.reserve(text.size());
    buffer.append(text.first(i));
    while (i < text.size()) {
        const char c = text[i++];
        if (!isFormattingByte(c)) {
            buffer.append(c);
            continue;
        }
        if (c != '\x03' && c != '\x04') {
            continue;
        }
        // A colour's numbers: up to two decimal digits, or six hex digits for
        // \x04; then, only after a foreground, ",background" of the same kind.
        const bool hex = c == '\x04';
        const qsizetype width = hex ? 6 : 2;
        const auto digit = hex ? isHexDigit : isDigit;
        const qsizetype fg = hex ? (run(text, i, 6, digit) == 6 ? 6 : 0) : run(text, i, 2, digit);
        if (fg == 0) {
            continue;
        }
        i += fg;
        if (i < text.size() && text[i] == ',') {
            const qsizetype bg = run(text, i + 1, width, digit);
            if (hex ? bg == 6 : bg > 0) {
                i += 1 + bg;
            }
        }
    }
    return buffer;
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
