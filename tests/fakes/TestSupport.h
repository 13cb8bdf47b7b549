#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace lm2test {

// Points an environment variable at a fresh temporary folder for the life of
// the object, and restores the previous value after.
class ScopedEnvDir {
public:
    explicit ScopedEnvDir(const char* name)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name_, QFile::encodeName(dir_.path()));
    }
    ~ScopedEnvDir() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    QString path() const { return dir_.path(); }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
    QTemporaryDir dir_;
};

// A fresh, empty settings hive for one test.
class FreshSettings : public ScopedEnvDir {
public:
    FreshSettings() : ScopedEnvDir("XDG_CONFIG_HOME") {}
};

// Runs the event loop until the condition holds or the time runs out.
inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace lm2test
