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

std::optional<HiveData> parseHive(const QByteArray& bytes, HiveParseError* error) {
    auto fail = [&](int line, QString msg) -> std::optional<HiveData> {
        if (error) {
            *error = HiveParseError{line, std::move(msg)};
        }
        return std::nullopt;
    };
    if (bytes.size() > kMaxHiveFileSize) {
        return fail(0, QStringLiteral("file is larger than %1 bytes").arg(kMaxHiveFileSize));
    }
    if (bytes.contains('\0')) {
        return fail(0, QStringLiteral("file holds NUL bytes"));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return fail(0, QStringLiteral("file is not valid UTF-8 text"));
    }
    if (!text.endsWith(u'\n')) {
        return fail(0, QStringLiteral("file does not end with a line break (truncated?)"));
    }
    const QStringList lines = text.left(text.size() - 1).split(u'\n');
    if (lines.isEmpty() || lines.first().trimmed() != QString::fromLatin1(kHeader)) {
        return fail(1,
                    QStringLiteral("first line is not \"%1\"").arg(QString::fromLatin1(kHeader)));
    }
    if (lines.last().trimmed() != QString::fromLatin1(kTrailer)) {
        return fail(int(lines.size()), QStringLiteral("last line is not \"%1\" (truncated?)")
                                           .arg(QString::fromLatin1(kTrailer)));
    }
    HiveData data;
    HiveKey* current = nullptr;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QString t = line.trimmed();
        const int lineNo = int(i + 1);
        if (t.isEmpty() || t.startsWith(u';')) {
            continue;
        }
        if (t.startsWith(u'[')) {
            if (!t.endsWith(u']') || t.size() < 3) {
                return fail(lineNo, QStringLiteral("a key line must read [key path]"));
            }
            const QString path = t.mid(1, t.size() - 2);
            if (!isStorableKeyPath(path)) {
                return fail(lineNo, QStringLiteral("invalid key path"));
            }
            current = &data.ensureKey(path);
            continue;
        }
        if (!t.startsWith(u'"')) {
            return fail(lineNo, QStringLiteral("expected [key path] or \"name\"=\"text\""));
        }
        if (!current) {
            return fail(lineNo, QStringLiteral("value before any [key path]"));
        }
        qsizetype pos = 0;
        QString why;
        auto name = readQuoted(t, pos, &why);
        if (!name) {
            return fail(lineNo, why);
        }
        if (pos >= t.size() || t[pos] != u'=') {
            return fail(lineNo, QStringLiteral("expected = after the value name"));
        }
        ++pos;
        auto value = readQuoted(t, pos, &why);
        if (!value) {
            return fail(lineNo, why);
        }
        if (pos != t.size()) {
            return fail(lineNo, QStringLiteral("unexpected text after the value"));
        }
        if (HiveValue* v = current->findValue(*name)) {
            v->data = *value; // the later line wins, as a second write would
        } else {
            current->values.append(HiveValue{*name, *value});
        }
    }
    return data;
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
