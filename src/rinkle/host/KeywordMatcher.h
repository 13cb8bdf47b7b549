#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringMatcher>

#include <array>

namespace rinkle::host {

// One keyword, looked for in messages without regard to case: the comparison
// of QStringMatcher with Qt::CaseInsensitive, which folds every character
// (QChar::toCaseFolded) on both sides.
//
// Most messages are plain ASCII. In ASCII text every character folds to its
// ASCII lower case, so such a message holds the keyword exactly when the
// keyword folds to ASCII and the text's bytes, lowered, hold the folded
// keyword. That search runs on the message's bytes (Horspool's skips over a
// table of 256), without reading the decoded text.
class KeywordMatcher {
public:
    explicit KeywordMatcher(const QString& keyword);

    // In a decoded message.
    bool foundIn(const QString& text) const { return matcher_.indexIn(text) >= 0; }
    // In a message of plain ASCII bytes (which decode each to itself).
    bool foundInAscii(QByteArrayView ascii) const;

private:
    QStringMatcher matcher_;
    bool foldsToAscii_ = true; // else no ASCII text can hold it
    QByteArray folded_;        // the keyword folded, when it folds to ASCII
    std::array<int, 256> skip_{};
};

} // namespace rinkle::host
