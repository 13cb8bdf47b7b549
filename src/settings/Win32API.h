#pragma once

#include <QString>

// Reading and writing the text values of the current user's hive. The key and
// any missing parent are created by the first read or write; failures are not
// reported (a read then gives the empty string, a write stores nothing).
namespace Win32API {

// The value's text up to its first NUL; the empty string when absent or empty.
QString LoadString(const QString& KeyPath, const QString& ValueName);
void SaveString(const QString& KeyPath, const QString& ValueName, const QString& Value);

} // namespace Win32API
