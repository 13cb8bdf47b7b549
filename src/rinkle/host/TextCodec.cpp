#include "TextCodec.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace rinkle::host {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t openConverter(const char* to, const char* from) {
    return iconv_open(to, from);
}

bool isAscii(QByteArrayView bytes) {
    // Eight bytes at a time: no byte of a word has its high bit set.
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ULL) {
            return false;
        }
    }
    for (; n > 0; ++p, --n) {
        if (uchar(*p) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Converts one complete sequence with a converter; false when it refuses.
bool convertOne(iconv_t cd, const char* in, size_t inLen, QString& out) {
    if (cd == kNoConverter) {
        return false;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char* inp = const_cast<char*>(in);
    size_t inLeft = inLen;
    char* outp = buf;
    size_t outLeft = sizeof buf;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || inLeft != 0) {
        return false;
    }
    out += QString::fromUtf8(buf, outp - buf);
    return true;
}

} // namespace

struct TextCodec::Converters {
    iconv_t eucToUtf8 = kNoConverter;   // EUC-JP -> UTF-8, for ISO-2022-JP two-byte runs
    iconv_t cp932ToUtf8 = kNoConverter; // CP932 -> UTF-8
    iconv_t utf8ToOut = kNoConverter;   // UTF-8 -> the set's encoding
    ~Converters() {
        for (iconv_t cd : {eucToUtf8, cp932ToUtf8, utf8ToOut}) {
            if (cd != kNoConverter) {
                iconv_close(cd);
            }
        }
    }
};

TextCodec::TextCodec(Kind kind) : kind_(kind), conv_(std::make_unique<Converters>()) {
    for (int c = 0; c < 0x80; ++c) {
        latin1_[c] = kind_ != Kind::Iso2022Jp || (c != '\x1b' && c != '\x0e');
    }
    if (kind_ == Kind::Utf8) {
        return;
    }
    conv_->cp932ToUtf8 = openConverter("UTF-8", "CP932");
    if (kind_ == Kind::Iso2022Jp) {
        conv_->eucToUtf8 = openConverter("UTF-8", "EUC-JP-MS");
        if (conv_->eucToUtf8 == kNoConverter) {
            conv_->eucToUtf8 = openConverter("UTF-8", "EUC-JP");
        }
        conv_->utf8ToOut = openConverter("ISO-2022-JP", "UTF-8");
    } else {
        conv_->utf8ToOut = openConverter("CP932", "UTF-8");
    }
}

TextCodec::~TextCodec() = default;

std::optional<TextCodec::Kind> TextCodec::kindForName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == u"utf-8" || n == u"utf8") {
        return Kind::Utf8;
    }
    if (n == u"iso-2022-jp" || n == u"jis") {
        return Kind::Iso2022Jp;
    }
    if (n == u"cp932" || n == u"shift_jis" || n == u"sjis" || n == u"windows-31j" ||
        n == u"shift-jis") {
        return Kind::Cp932;
    }
    return std::nullopt;
}

QString TextCodec::nameOf(Kind kind) {
    switch (kind) {
    case Kind::Utf8:
        return QStringLiteral("UTF-8");
    case Kind::Iso2022Jp:
        return QStringLiteral("ISO-2022-JP");
    case Kind::Cp932:
        return QStringLiteral("CP932");
    }
    return QString();
}

bool TextCodec::readsAsLatin1(QByteArrayView bytes) const {
    if (!isAscii(bytes)) {
        return false;
    }
    return kind_ != Kind::Iso2022Jp || (!bytes.contains('\x1b') && !bytes.contains('\x0e'));
}

QString TextCodec::decode(QByteArrayView bytes) const {
    if (kind_ == Kind::Utf8 || bytes.isEmpty()) {
        return QString::fromUtf8(bytes);
    }
    if (readsAsLatin1(bytes)) {
        return QString::fromLatin1(bytes);
    }
    if (kind_ == Kind::Cp932) {
        return decodeCp932(bytes);
    }
    if (!isAscii(bytes)) {
        // 8-bit bytes are not ISO-2022-JP: someone wrote UTF-8 or CP932. The
        // text read as UTF-8 is kept unless it did not read.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        return utf8.hasError() ? decodeCp932(bytes) : text;
    }
    return decodeIso2022Jp(bytes);
}

QString TextCodec::decodeCp932(QByteArrayView bytes) const {
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar c = uchar(bytes[i]);
        if (c < 0x80) {
            out += QChar(c);
            ++i;
            continue;
        }
        // Lead bytes of two-byte characters: 0x81-0x9F, 0xE0-0xFC.
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && i + 1 < bytes.size() &&
            convertOne(conv_->cp932ToUtf8, bytes.data() + i, 2, out)) {
            i += 2;
            continue;
        }
        if (!lead && convertOne(conv_->cp932ToUtf8, bytes.data() + i, 1, out)) {
            ++i; // half-width katakana 0xA1-0xDF
            continue;
        }
        out += QChar(kReplacement);
        ++i;
    }
    return out;
}

QString TextCodec::decodeIso2022Jp(QByteArrayView bytes) const {
    enum class Set { Ascii, Kana, Jis0208, Jis0212 };
    Set set = Set::Ascii;
    bool shiftOut = false; // SO: half-width katakana until SI
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? bytes[k] : '\0'; };
    while (i < n) {
        const char c = bytes[i];
        if (c == '\x1b') {
            if (at(i + 1) == '(' && (at(i + 2) == 'B' || at(i + 2) == 'J')) {
                set = Set::Ascii;
                i += 3;
                continue;
            }
            if (at(i + 1) == '(' && at(i + 2) == 'I') {
                set = Set::Kana;
                i += 3;
                continue;
            }
            if (at(i + 1) == '$' && (at(i + 2) == '@' || at(i + 2) == 'B')) {
                set = Set::Jis0208;
                i += 3;
                continue;
            }
            if (at(i + 1) == '$' && at(i + 2) == '(' && (at(i + 3) == 'B' || at(i + 3) == 'Q')) {
                set = Set::Jis0208;
                i += 4;
                continue;
            }
            if (at(i + 1) == '$' && at(i + 2) == '(' && at(i + 3) == 'D') {
                set = Set::Jis0212;
                i += 4;
                continue;
            }
            if (at(i + 1) == '&' && at(i + 2) == '@') {
                i += 3; // announces JIS X 0208-1990; the designation follows
                continue;
            }
            out += QChar(u'\x1b'); // an escape we do not know stays in the text
            ++i;
            continue;
        }
        if (c == '\x0e') {
            shiftOut = true;
            ++i;
            continue;
        }
        if (c == '\x0f') {
            shiftOut = false;
            ++i;
            continue;
        }
        const uchar u = uchar(c);
        if ((set == Set::Kana || shiftOut) && u >= 0x21 && u <= 0x5F) {
            out += QChar(char16_t(0xFF61 + (u - 0x21)));
            ++i;
            continue;
        }
        if ((set == Set::Jis0208 || set == Set::Jis0212) && u >= 0x21 && u <= 0x7E) {
            const uchar u2 = uchar(at(i + 1));
            if (i + 1 < n && u2 >= 0x21 && u2 <= 0x7E) {
                char euc[3];
                size_t len = 0;
                if (set == Set::Jis0212) {
                    euc[len++] = char(0x8F);
                }
                euc[len++] = char(u | 0x80);
                euc[len++] = char(u2 | 0x80);
                if (!convertOne(conv_->eucToUtf8, euc, len, out)) {
                    out += QChar(kReplacement);
                }
                i += 2;
                continue;
            }
            out += QChar(kReplacement); // half a character at the end or before a control
            ++i;
            continue;
        }
        out += QChar(u); // ASCII, and controls and spaces in any set
        ++i;
    }
    return out;
}

QByteArray TextCodec::encode(const QString& text) const {
    if (kind_ == Kind::Utf8) {
        return text.toUtf8();
    }
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return text.toLatin1();
    }
    if (kind_ == Kind::Iso2022Jp) {
        // ISO-2022-JP has no half-width katakana: write them full-width.
        QString folded;
        folded.reserve(text.size());
        qsizetype i = 0;
        while (i < text.size()) {
            qsizetype j = i;
            while (j < text.size() && text[j].unicode() >= 0xFF61 && text[j].unicode() <= 0xFF9F) {
                ++j;
            }
            if (j > i) {
                folded += text.mid(i, j - i).normalized(QString::NormalizationForm_KC);
                i = j;
            } else {
                folded += text[i++];
            }
        }
        return encodeWith(conv_->utf8ToOut, folded, true);
    }
    return encodeWith(conv_->utf8ToOut, text, false);
}

QByteArray TextCodec::encodeWith(void* handle, const QString& text, bool stateful) const {
    iconv_t cd = static_cast<iconv_t>(handle);
    QByteArray out;
    if (cd == kNoConverter) {
        for (QChar c : text) {
            out += c.unicode() < 0x80 ? char(c.unicode()) : '?';
        }
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(text.size() * 3 + 8);
    char buf[64];
    auto flushState = [&] {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, &outp, &outLeft);
        out.append(buf, outp - buf);
    };
    // One character (code point) at a time, so that a refused one becomes "?"
    // and the rest is kept.
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            len = 2;
        }
        const QByteArray ch = QStringView(text).mid(i, len).toUtf8();
        i += len;
        char* inp = const_cast<char*>(ch.constData());
        size_t inLeft = size_t(ch.size());
        char* outp = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            out.append(buf, outp - buf);
            if (stateful) {
                flushState(); // back to ASCII before the "?"
            }
            out += '?';
            continue;
        }
        out.append(buf, outp - buf);
    }
    if (stateful) {
        flushState();
    }
    return out;
}

} // namespace rinkle::host
