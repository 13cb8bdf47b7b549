#include "Automation.h"

#include <QHash>

namespace automation {

namespace {

QHash<QString, Factory>& registry() {
    static QHash<QString, Factory> r;
    return r;
}

QString keyOf(const QString& className) {
    return className.toLower();
}

} // namespace

void RegisterClass(const QString& className, Factory factory) {
    registry().insert(keyOf(className), std::move(factory));
}

void UnregisterClass(const QString& className) {
    registry().remove(keyOf(className));
}

std::unique_ptr<QObject> CreateObject(const QString& className) {
    const auto it = registry().constFind(keyOf(className));
    if (it == registry().cend() || !*it) {
        return nullptr;
    }
    return (*it)();
}

} // namespace automation
