#include "KeywordMatcher.h"

#include <QList>

namespace rinkle::host {

namespace {

uchar lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? uchar(c - 'A' + 'a') : uchar(c);
}

} // namespace

KeywordMatcher::KeywordMatcher(const QString& keyword) : matcher_(keyword, Qt::CaseInsensitive) {
    for (char32_t c : keyword.toUcs4()) {
        const char32_t f = QChar::toCaseFolded(c);
        if (f >= 0x80) {
            foldsToAscii_ = false;
            folded_.clear();
            return;
        }
        folded_ += char(f);
    }
    // How far the search may move on when the text's byte under the
    // keyword's last one is this one.
    const int m = int(folded_.size());
    skip_.fill(m);
    for (int j = 0; j + 1 < m; ++j) {
        skip_[uchar(folded_[j])] = m - 1 - j;
    }
}

bool KeywordMatcher::foundInAscii(QByteArrayView ascii) const {
    if (!foldsToAscii_) {
        return false;
    }
    const qsizetype m = folded_.size();
    if (m == 0) {
        return true; // as the matcher finds an empty keyword at the start
    }
    const char* text = ascii.data();
    const char* key = folded_.constData();
    for (qsizetype i = 0; i + m <= ascii.size();) {
        const uchar last = lowerAscii(text[i + m - 1]);
        if (last == uchar(key[m - 1])) {
            qsizetype j = m - 2;
            while (j >= 0 && lowerAscii(text[i + j]) == uchar(key[j])) {
                --j;
            }
            if (j < 0) {
                return true;
            }
        }
        i += skip_[last];
    }
    return false;
}

} // namespace rinkle::host
