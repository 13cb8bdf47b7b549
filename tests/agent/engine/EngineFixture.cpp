#include "EngineFixture.h"

#include <QFile>

namespace enginetest {

using namespace agent;

EventLog::EventLog(AgentControl* control) {
    connect(control, &AgentControl::RequestComplete, this, [this](const Request& r) {
        events << QStringLiteral("Complete:%1:%2").arg(r->ID).arg(int(r->Status));
        completed << r;
    });
    connect(control, &AgentControl::Show, this, [this](const QString& id, qint16 cause) {
        events << QStringLiteral("Show:%1:%2").arg(id).arg(cause);
    });
    connect(control, &AgentControl::IdleStart, this,
            [this](const QString& id) { events << QStringLiteral("IdleStart:") + id; });
    connect(control, &AgentControl::DblClick, this,
            [this](const QString& id, qint16 b, qint16 s, qint16 x, qint16 y) {
                events << QStringLiteral("DblClick:%1:%2:%3").arg(id).arg(b).arg(s);
                points << QPoint(x, y);
            });
    connect(control, &AgentControl::DragStart, this,
            [this](const QString& id, qint16, qint16, qint16 x, qint16 y) {
                events << QStringLiteral("DragStart:") + id;
                points << QPoint(x, y);
            });
    connect(control, &AgentControl::DragComplete, this,
            [this](const QString& id, qint16, qint16, qint16 x, qint16 y) {
                events << QStringLiteral("DragComplete:") + id;
                points << QPoint(x, y);
            });
    connect(control, &AgentControl::Command, this, [this](const UserInput& in) {
        events << QStringLiteral("Command:%1:%2").arg(in.CharacterID, in.Name);
    });
}

int EventLog::count(const QString& prefix) const {
    int n = 0;
    for (const QString& e : events) {
        n += e.startsWith(prefix) ? 1 : 0;
    }
    return n;
}

void EngineTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    engine::EngineOptions options;
    options.clock = clock;
    options.random = [this](quint32 bound) -> quint32 {
        if (rolls.isEmpty() || bound == 0) {
            return 0;
        }
        return rolls.takeFirst() % bound;
    };
    options.timing = timing;
    auto loader = [this](const QString& path, QString* error) -> std::optional<model::Character> {
        if (!models.contains(path)) {
            *error = QStringLiteral("%1: not a character file").arg(path);
            return std::nullopt;
        }
        return models.value(path);
    };
    control = std::make_unique<engine::DesktopControl>(loader, options);
    log = std::make_unique<EventLog>(control.get());
}

void EngineTest::TearDown() {
    log.reset();
    control.reset();
    deliver();
}

engine::DesktopCharacter* EngineTest::load(const QString& id, model::Character model) {
    const QString path = dir.filePath(id + QStringLiteral(".acs"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    models.insert(path, std::move(model));
    QString error;
    EXPECT_TRUE(control->Characters().Load(id, path, &error)) << error.toStdString();
    return control->character(id);
}

void EngineTest::step(qint64 ms) {
    clock->advance(ms);
    deliver();
}

qint64 EngineTest::stepUntil(const std::function<bool()>& cond, qint64 limitMs) {
    const qint64 start = clock->nowMs();
    while (!cond()) {
        if (clock->nowMs() - start > limitMs) {
            ADD_FAILURE() << "condition not reached in " << limitMs << " ms";
            break;
        }
        step(10);
    }
    return clock->nowMs() - start;
}

void EngineTest::recordFrames(engine::DesktopCharacter* c) {
    QObject::connect(c, &engine::DesktopCharacter::frameShown, control.get(),
                     [this](const QString& animation, int frame) {
                         frames << QStringLiteral("%1:%2").arg(animation).arg(frame);
                         frameTimes << clock->nowMs();
                     });
}

} // namespace enginetest
