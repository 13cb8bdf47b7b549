#include "Win32API.h"

#include "platform/hive/Hive.h"

namespace Win32API {

QString LoadString(const QString& KeyPath, const QString& ValueName) {
    const auto data = hive::Hive::currentUser().read(KeyPath, ValueName);
    if (!data) {
        return QString();
    }
    const qsizetype nul = data->indexOf(QChar(u'\0'));
    return nul < 0 ? *data : data->left(nul);
}

void SaveString(const QString& KeyPath, const QString& ValueName, const QString& Value) {
    hive::Hive::currentUser().write(KeyPath, ValueName, Value);
}

} // namespace Win32API
