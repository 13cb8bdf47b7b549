#pragma once

#include <QString>
#include <QStringView>

// Taking apart the space- and line-separated texts used everywhere.
// Positions count from 1, as callers count fields.
namespace StrOps {

// Field Index of Source cut at Separator (fields counted from 1; empty fields count).
// With LastToken true on entry the result is field Index and everything after it.
// LastToken is set to true when no field follows field Index; it is never cleared.
// An Index beyond the last field gives the last character of Source.
QString GetToken(const QString& Source, const QString& Separator, qint32 Index, bool& LastToken);

// Number of occurrences of Find in Text, overlapping ones included.
qint32 CountString(const QString& Text, const QString& Find);

// True when either side is exactly "*", or when the two are equal by the user's
// locale collation ignoring case.
bool IsSameName(const QString& A, const QString& B);

// Walks fields 1..n of a text in one pass: next() yields exactly what
// GetToken(Source, Separator, k, flag) gives with a cleared flag for k = 1, 2, ...
// (including the repeated last character past the end), at linear total cost.
class TokenWalker {
public:
    TokenWalker(const QString& Source, const QString& Separator);
    QStringView next();
    // True once a field was returned that has no field after it.
    bool atLast() const { return last_; }

private:
    QStringView src_;
    QString sep_;
    qsizetype pos_ = 0; // 0-based equivalent of GetToken's pos - 1
    bool last_ = false;
};

} // namespace StrOps
