#pragma once

#include <QString>

// Reading the space-separated texts that the host hands to the bridge.
namespace EventText {

// Field k (from 1) of Text cut at single spaces; empty when Text has fewer
// than k fields.
QString Field(const QString& Text, qint32 k);

// Field k and everything after it (the separators included); empty when Text
// has fewer than k fields.
QString RestFrom(const QString& Text, qint32 k);

// Case-insensitive comparison by the user's locale (no wildcard).
bool SameText(const QString& A, const QString& B);

// True when the text, read as a number the way a leading-number reader does
// (spaces, a sign, digits, a decimal point and digits; anything else ends the
// number, and no number at all reads as 0), is not 0.
bool LeadingNumberIsNonZero(const QString& Text);

// The text as a command-line argument: as it is when it is one plain word,
// quoted otherwise.
QString CommandArgument(const QString& Text);

} // namespace EventText
