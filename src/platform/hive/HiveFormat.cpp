#include "HiveFormat.h"

#include <QStringDecoder>

namespace hive {

namespace {

const QByteArray kHeader = "Lumito2 Hive 1";
const QByteArray kTrailer = "; end";

bool isControl(char16_t c) {
    return c < 0x20 || c == 0x7f;
}

void appendEscaped(QString& out, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar qc = text[i];
        const char16_t c = qc.unicode();
        if (qc.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += qc;
            out += text[++i];
            continue;
        }
        switch (c) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (isControl(c) || qc.isSurrogate()) {
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            } else {
                out += qc;
            }
        }
    }
}

// Reads a quoted string starting at line[pos] == '"'. Advances pos past the closing quote.
std::optional<QString> readQuoted(const QString& line, qsizetype& pos, QString* why) {
    if (pos >= line.size() || line[pos] != u'"') {
        *why = QStringLiteral("expected a quoted text");
        return std::nullopt;
    }
    ++pos;
    QString out;
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == u'"') {
            return out;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) {
            break;
        }
        const QChar e = line[pos++];
        switch (e.unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'"':
            out += u'"';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'u': {
            if (pos + 4 > line.size()) {
                *why = QStringLiteral("incomplete \\u escape");
                return std::nullopt;
            }
            bool ok = false;
            const uint v = line.mid(pos, 4).toUInt(&ok, 16);
            if (!ok) {
                *why = QStringLiteral("invalid \\u escape");
                return std::nullopt;
            }
            out += QChar(char16_t(v));
            pos += 4;
            break;
        }
        default:
            *why = QStringLiteral("unknown escape \\%1").arg(e);
            return std::nullopt;
        }
    }
    *why = QStringLiteral("missing closing quote");
    return std::nullopt;
}

} // namespace

bool sameHiveName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

HiveValue* HiveKey::findValue(const QString& name) {
    for (auto& v : values) {
        if (sameHiveName(v.name, name)) {
            return &v;
        }
    }
    return nullptr;
}

const HiveValue* HiveKey::findValue(const QString& name) const {
    return const_cast<HiveKey*>(this)->findValue(name);
}

HiveKey* HiveData::findKey(const QString& path) {
    for (auto& k : keys) {
        if (sameHiveName(k.path, path)) {
            return &k;
        }
    }
    return nullptr;
}

const HiveKey* HiveData::findKey(const QString& path) const {
    return const_cast<HiveData*>(this)->findKey(path);
}

HiveKey& HiveData::ensureKey(const QString& path) {
    if (HiveKey* k = findKey(path)) {
        return *k;
    }
    keys.append(HiveKey{path, {}});
    return keys.last();
}

bool isStorableKeyPath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'[') || path.endsWith(u']') || path != path.trimmed()) {
        return false;
    }
    for (QChar c : path) {
        if (isControl(c.unicode())) {
            return false;
        }
    }
    return true;
}

namespace {

// Parses one line after the header. Returns false with *why set when the line
// is damaged; *current is the key that value lines go to (none after a damaged
// key line, so that its values do not land in the key above it).
bool parseLine(const QString& raw, HiveData& data, HiveKey*& current, QString* why) {
    QString line = raw;
    if (line.endsWith(u'\r')) {
        line.chop(1);
    }
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';')) {
        return true;
    }
    if (t.startsWith(u'[')) {
        current = nullptr;
        if (!t.endsWith(u']') || t.size() < 3) {
            *why = QStringLiteral("a key line must read [key path]");
            return false;
        }
        const QString path = t.mid(1, t.size() - 2);
        if (!isStorableKeyPath(path)) {
            *why = QStringLiteral("invalid key path");
            return false;
        }
        current = &data.ensureKey(path);
        return true;
    }
    if (!t.startsWith(u'"')) {
        *why = QStringLiteral("expected [key path] or \"name\"=\"text\"");
        return false;
    }
    if (!current) {
        *why = data.keys.isEmpty() ? QStringLiteral("value before any [key path]")
                                   : QStringLiteral("value under a damaged [key path]");
        return false;
    }
    qsizetype pos = 0;
    auto name = readQuoted(t, pos, why);
    if (!name) {
        return false;
    }
    if (pos >= t.size() || t[pos] != u'=') {
        *why = QStringLiteral("expected = after the value name");
        return false;
    }
    ++pos;
    auto value = readQuoted(t, pos, why);
    if (!value) {
        return false;
    }
    if (pos != t.size()) {
        *why = QStringLiteral("unexpected text after the value");
        return false;
    }
    if (HiveValue* v = current->findValue(*name)) {
        v->data = *value; // the later line wins, as a second write would
    } else {
        current->values.append(HiveValue{*name, *value});
    }
    return true;
}

} // namespace

HiveSalvage salvageHive(const QByteArray& bytes) {
    HiveSalvage out;
    if (bytes.size() > kMaxHiveFileSize) {
        out.errors.append(
            {0, QStringLiteral("file is larger than %1 bytes").arg(kMaxHiveFileSize)});
        return out;
    }
    // Lines are decoded one by one, so that a stray byte costs only its own line.
    const bool endsWithBreak = bytes.endsWith('\n');
    QList<QByteArray> lines = bytes.split('\n');
    if (endsWithBreak) {
        lines.removeLast(); // the empty text after the last line break
    }
    auto decode = [](const QByteArray& line, QString* text) -> QString {
        if (line.contains('\0')) {
            return QStringLiteral("line holds NUL bytes");
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *text = decoder.decode(line);
        return decoder.hasError() ? QStringLiteral("line is not valid UTF-8 text") : QString();
    };
    QString text;
    if (lines.isEmpty() || !decode(lines.first(), &text).isEmpty() ||
        text.trimmed() != QString::fromLatin1(kHeader)) {
        out.errors.append(
            {1, QStringLiteral("first line is not \"%1\"").arg(QString::fromLatin1(kHeader))});
        return out;
    }
    out.readable = true;
    QString last;
    out.whole = endsWithBreak && lines.size() > 1 && decode(lines.last(), &last).isEmpty() &&
                last.trimmed() == QString::fromLatin1(kTrailer);
    const qsizetype bodyEnd = out.whole ? lines.size() - 1 : lines.size();
    HiveKey* current = nullptr;
    for (qsizetype i = 1; i < bodyEnd; ++i) {
        const int lineNo = int(i + 1);
        QString why = decode(lines[i], &text);
        if (why.isEmpty() && parseLine(text, out.data, current, &why)) {
            continue;
        }
        out.errors.append({lineNo, why});
    }
    if (!out.whole) {
        out.errors.append({endsWithBreak ? 0 : int(lines.size()),
                           QStringLiteral("file does not end with the line \"%1\" (truncated?)")
                               .arg(QString::fromLatin1(kTrailer))});
    }
    return out;
}

std::optional<HiveData> parseHive(const QByteArray& bytes, HiveParseError* error) {
    HiveSalvage salvage = salvageHive(bytes);
    if (!salvage.errors.isEmpty()) {
        if (error) {
            *error = salvage.errors.first();
        }
        return std::nullopt;
    }
    return std::move(salvage.data);
}

QByteArray serializeHive(const HiveData& data) {
    QString out = QString::fromLatin1(kHeader) + u'\n';
    out += QStringLiteral(
        "; Per-user settings of Vantor and Kelvane. Edit only while neither runs.\n");
    for (const HiveKey& key : data.keys) {
        out += u'\n';
        out += u'[' + key.path + QLatin1String("]\n");
        for (const HiveValue& v : key.values) {
            out += u'"';
            appendEscaped(out, v.name);
            out += QLatin1String("\"=\"");
            appendEscaped(out, v.data);
            out += QLatin1String("\"\n");
        }
    }
    out += u'\n' + QString::fromLatin1(kTrailer) + u'\n';
    return out.toUtf8();
}

} // namespace hive
