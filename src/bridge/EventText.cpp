#include "EventText.h"

#include "rinkle/CommandLine.h"
#include "settings/StrOps.h"

namespace EventText {

namespace {

const QString Space = QStringLiteral(" ");

bool HasField(const QString& Text, qint32 k) {
    return k >= 1 && qint64(k) <= qint64(StrOps::CountString(Text, Space)) + 1;
}

} // namespace

QString Field(const QString& Text, qint32 k) {
    if (!HasField(Text, k)) {
        return QString();
    }
    bool last = false;
    return StrOps::GetToken(Text, Space, k, last);
}

QString RestFrom(const QString& Text, qint32 k) {
    if (!HasField(Text, k)) {
        return QString();
    }
    bool last = true;
    return StrOps::GetToken(Text, Space, k, last);
}

bool SameText(const QString& A, const QString& B) {
    // IsSameName without its "*" rule.
    if (A == u"*" || B == u"*") {
        return A == B;
    }
    return StrOps::IsSameName(A, B);
}

bool LeadingNumberIsNonZero(const QString& Text) {
    qsizetype i = 0;
    while (i < Text.size() && (Text[i] == u' ' || Text[i] == u'\t')) {
        ++i;
    }
    if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-')) {
        ++i;
    }
    bool point = false;
    for (; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            if (c != u'0') {
                return true;
            }
        } else {
            break;
        }
    }
    return false;
}

QString CommandArgument(const QString& Text) {
    if (!Text.isEmpty() && !Text.contains(u' ') && !Text.startsWith(u'"')) {
        return Text;
    }
    return rinkle::QuoteArgument(Text);
}

} // namespace EventText
