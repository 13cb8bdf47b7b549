#include "StrOps.h"

#include <QCollator>
#include <QLocale>

namespace StrOps {

namespace {

// 1-based search of Find in Text from position Start, as the classic InStr:
// 0 when not found; an empty Find is found at Start while Start is inside the text.
qsizetype InStr(qsizetype Start, QStringView Text, QStringView Find) {
    if (Text.isEmpty() || Start < 1 || Start > Text.size()) {
        return 0;
    }
    if (Find.isEmpty()) {
        return Start;
    }
    const qsizetype i = Text.indexOf(Find, Start - 1, Qt::CaseSensitive);
    return i < 0 ? 0 : i + 1;
}

// Mid(Text, Start[, Length]) with 1-based Start; out-of-range parts give less text.
QStringView Mid(QStringView Text, qsizetype Start, qsizetype Length = -1) {
    if (Start < 1 || Start > Text.size()) {
        return {};
    }
    const qsizetype from = Start - 1;
    if (Length < 0) {
        return Text.mid(from);
    }
    return Text.mid(from, qMin(Length, Text.size() - from));
}

// One round of the field walk: advances pos past the next separator.
inline void advance(QStringView src, QStringView sep, qsizetype& start, qsizetype& pos,
                    bool& last) {
    start = pos;
    const qsizetype p = InStr(pos, src, sep);
    if (p > 0) {
        pos = p + sep.size();
    } else {
        pos = src.size();
        last = true;
    }
}

inline QStringView result(QStringView src, qsizetype sepLen, qsizetype start, qsizetype pos,
                          bool last) {
    if (last) {
        return Mid(src, start);
    }
    const qsizetype len = pos - start - sepLen;
    return len < 0 ? QStringView() : Mid(src, start, len);
}

QCollator makeCollator() {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) {
        // The C locale collates by code point and would ignore the case setting.
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator c(locale);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

// Printable ASCII only: the collator ignores control characters altogether.
bool isPrintableAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

// Code points the collator skips but that make a different name: controls (C0,
// DEL, C1) and the default-ignorable ones (soft hyphen, zero-width characters
// and joiners, bidi marks, BOM, variation selectors, Hangul fillers, tags).
bool isInvisible(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
        return true;
    }
    return c == 0x00ad || c == 0x034f || c == 0x061c || c == 0x115f || c == 0x1160 || c == 0x17b4 ||
           c == 0x17b5 || (c >= 0x180b && c <= 0x180f) || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0x3164 ||
           (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || c == 0xffa0 ||
           (c >= 0xfff0 && c <= 0xfff8) || (c >= 0x1bca0 && c <= 0x1bca3) ||
           (c >= 0x1d173 && c <= 0x1d17a) || (c >= 0xe0000 && c <= 0xe0fff);
}

// Splits a name at its invisible code points: the visible runs in between and
// the invisible code points in order.
struct NameParts {
    QList<QStringView> Runs;
    QList<char32_t> Invisible;
};

NameParts splitInvisible(const QString& s) {
    NameParts parts;
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        char32_t c = s[i].unicode();
        qsizetype len = 1;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            len = 2;
        }
        if (isInvisible(c)) {
            parts.Runs.append(QStringView(s).mid(runStart, i - runStart));
            parts.Invisible.append(c);
            runStart = i + len;
        }
        i += len;
    }
    parts.Runs.append(QStringView(s).mid(runStart));
    return parts;
}

} // namespace

QString GetToken(const QString& Source, const QString& Separator, qint32 Index, bool& LastToken) {
    qsizetype pos = 1;
    qsizetype start = 1;
    for (qint32 i = 0; i < Index; ++i) {
        advance(Source, Separator, start, pos, LastToken);
    }
    return result(Source, Separator.size(), start, pos, LastToken).toString();
}

qint32 CountString(const QString& Text, const QString& Find) {
    qint32 count = 0;
    qsizetype pos = 0;
    do {
        pos = InStr(pos + 1, Text, Find);
        ++count;
    } while (pos != 0);
    return count - 1;
}

bool IsSameName(const QString& A, const QString& B) {
    if (A == u"*" || B == u"*") {
        return true;
    }
    if (A.size() == B.size() && A == B) {
        return true;
    }
    if (isPrintableAscii(A) && isPrintableAscii(B)) {
        // For printable ASCII the locale's case-insensitive collation equals a
        // case-insensitive comparison of the letters; skip the collator.
        return A.compare(B, Qt::CaseInsensitive) == 0;
    }
    static thread_local const QCollator collator = makeCollator();
    // The collator ignores invisible code points, so they must match exactly and
    // sit between visible runs that compare equal.
    const NameParts a = splitInvisible(A);
    const NameParts b = splitInvisible(B);
    if (a.Invisible != b.Invisible) {
        return false;
    }
    for (qsizetype i = 0; i < a.Runs.size(); ++i) {
        if (collator.compare(a.Runs[i], b.Runs[i]) != 0) {
            return false;
        }
    }
    return true;
}

TokenWalker::TokenWalker(const QString& Source, const QString& Separator)
    : src_(Source), sep_(Separator), pos_(1) {}

QStringView TokenWalker::next() {
    qsizetype start = 0;
    advance(src_, sep_, start, pos_, last_);
    return result(src_, sep_.size(), start, pos_, last_);
}

} // namespace StrOps
