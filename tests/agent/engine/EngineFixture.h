#pragma once

#include "FakeClock.h"
#include "TestModels.h"
#include "agent/engine/DesktopCharacter.h"
#include "agent/engine/DesktopControl.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QStrings in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace enginetest {

// Records the control's events as texts, in the order delivered:
//   "Complete:<id>:<status>", "Show:<char>:<cause>", "IdleStart:<char>",
//   "DblClick:<char>:<button>:<shift>", "DragStart:<char>", "DragComplete:<char>",
//   "Command:<char>:<name>"
class EventLog : public QObject {
public:
    explicit EventLog(agent::AgentControl* control);
    QStringList events;
    QList<agent::Request> completed;
    // Positions reported by the mouse events, in order.
    QList<QPoint> points;
    int count(const QString& prefix) const;
};

// A control on a fake clock with scripted random numbers. Characters are
// loaded from real (empty) files in a temporary folder; the loader hands out
// the model registered for each path.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a character under the identifier (file <dir>/<id>.acs).
    agent::engine::DesktopCharacter* load(const QString& id,
                                          agent::model::Character model = testCharacter());
    // Advances the clock and delivers posted events.
    void step(qint64 ms);
    // Advances in 10 ms steps until the condition holds (at most limitMs); the time it took.
    qint64 stepUntil(const std::function<bool()>& cond, qint64 limitMs = 60000);
    static void deliver() { QCoreApplication::processEvents(); }
    // Records frames shown as "<animation>:<frame>" (and their clock times).
    void recordFrames(agent::engine::DesktopCharacter* c);

    agent::engine::EngineTiming timing;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QList<quint32> rolls; // random numbers to hand out; 0 when used up
    QTemporaryDir dir;
    QHash<QString, agent::model::Character> models;
    std::unique_ptr<agent::engine::DesktopControl> control;
    std::unique_ptr<EventLog> log;
    QStringList frames;
    QList<qint64> frameTimes;
};

} // namespace enginetest
