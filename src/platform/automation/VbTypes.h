#pragma once

#include <QtGlobal>

// Truth values as automation objects exchange them: true is all bits set (-1).
// A value read from an automation object is true only when it is exactly -1.
using VbBool = qint16;
constexpr VbBool VbTrue = -1;
constexpr VbBool VbFalse = 0;

constexpr bool IsVbTrue(VbBool v) {
    return v == VbTrue;
}
constexpr VbBool ToVbBool(bool b) {
    return b ? VbTrue : VbFalse;
}
