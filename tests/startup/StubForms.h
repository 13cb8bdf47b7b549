#pragma once

#include "platform/windows/Forms.h"

#include <QLabel>
#include <QStringList>

namespace coretest {

// A stand-in for a dialog that the core reaches by name only. It records what
// the core does with it (load, unload, the calls it makes) in one shared log,
// and carries the labels that the character writes.
class StubForm : public windows::Form {
    Q_OBJECT
public:
    StubForm();

    // "load:<name>", "unload:<name>", "EnableDengon:<name>",
    // "WhoisResults:<nick>|<channels>|<IsAlive>|<WasAlive>".
    static QStringList& log();
    // Called at load with the form's name (e.g. to look at the program's state then).
    static std::function<void(StubForm*)>& onLoad();
    // Called at unload, before the form goes.
    static std::function<void(StubForm*)>& onUnload();

    Q_INVOKABLE void EnableDengon();
    Q_INVOKABLE void WhoisResults(const QString& Nick, const QString& Channels,
                                  bool IsAlive = false, bool WasAlive = false);

    QLabel* lblWordCount;
    QLabel* HappyMeter;

protected:
    void Form_Load() override;
    void Form_Unload() override;
};

// Registers the stand-in under each name (once per process is enough; the
// registry keeps it).
void RegisterStubForms(const QStringList& names);

} // namespace coretest
