#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Activation of automation objects by class name. The programs register the
// classes they offer at start ("RINKLE.Application", "Agent.Control.2"); tests
// register fakes. Class names compare without regard to case.
namespace automation {

using Factory = std::function<std::unique_ptr<QObject>()>;

void RegisterClass(const QString& className, Factory factory);
void UnregisterClass(const QString& className);

// A new object of the class, or null when the class is not registered or its
// factory fails (a factory fails by returning null; it must not throw).
std::unique_ptr<QObject> CreateObject(const QString& className);

// CreateObject, cast to the interface the caller binds to; null when the object
// does not offer it.
template <class Interface> std::unique_ptr<Interface> CreateObjectAs(const QString& className) {
    std::unique_ptr<QObject> obj = CreateObject(className);
    if (auto* typed = qobject_cast<Interface*>(obj.get())) {
        obj.release();
        return std::unique_ptr<Interface>(typed);
    }
    return nullptr;
}

} // namespace automation
