#pragma once

#include "agent/AgentControl.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace fakes {

class FakeAgentControl;

// A recording stand-in for one loaded character. Requests are queued and
// recorded; they end only when the test completes them (completeNext,
// complete). Stop and StopAll mark the removed requests Interrupted and raise
// RequestComplete for them from the event loop (flush() delivers those events).
class FakeAgentCharacter : public agent::AgentCharacter {
    Q_OBJECT
public:
    struct Entry {
        agent::Request request;
        QString kind; // "Show", "Hide", "Play", "Speak", "MoveTo"
        QString text; // animation name or spoken text
        qint16 x = 0, y = 0;
    };

    FakeAgentCharacter(FakeAgentControl* control, QString id, QString file, QStringList animations);

    QString CharacterID() const override { return id_; }
    const QString& file() const { return file_; }

    agent::Request Show() override { return enqueue(QStringLiteral("Show")); }
    agent::Request Hide() override { return enqueue(QStringLiteral("Hide")); }
    agent::Request Play(const QString& Animation) override {
        return enqueue(QStringLiteral("Play"), Animation);
    }
    agent::Request Speak(const QString& Text) override {
        return enqueue(QStringLiteral("Speak"), Text);
    }
    agent::Request MoveTo(qint16 x, qint16 y, qint32 Speed = agent::kDefaultMoveSpeed) override;
    void Stop() override;
    void StopAll(const QString& Types = QString()) override;

    qint16 Left() const override { return left_; }
    void setLeft(qint16 x) override { left_ = x; }
    qint16 Top() const override { return top_; }
    void setTop(qint16 y) override { top_ = y; }
    qint16 Width() const override { return width; }
    qint16 Height() const override { return height; }
    bool Visible() const override { return visible_; }
    bool HasOtherClients() const override { return otherClients; }
    QStringList AnimationNames() const override { return animations; }
    agent::AgentCommands& Commands() override { return commands_; }

    // Scripting.
    QStringList animations;
    qint16 width = 128;
    qint16 height = 128;
    bool otherClients = false;

    // Records: every request ever made, in order, and the ones still queued.
    QList<Entry> log;
    QList<Entry> queue;
    // "Play:Wave", "Speak:hello", "MoveTo:10,20", "Show", "Hide", "Stop", "StopAll:Play".
    QStringList history;

    // Ends the first queued request with the status and raises RequestComplete
    // (and, for a Show, the Show event first). False when nothing is queued.
    bool completeNext(agent::RequestStatus status = agent::RequestStatus::Complete);
    // Ends one particular queued request.
    bool complete(const agent::Request& request,
                  agent::RequestStatus status = agent::RequestStatus::Complete);
    // Completes queued requests until none is left (including those queued by handlers).
    int completeAll(int limit = 1000);

private:
    agent::Request enqueue(const QString& kind, const QString& text = QString(), qint16 x = 0,
                           qint16 y = 0);
    void finish(Entry e, agent::RequestStatus status, bool queued);

    FakeAgentControl* control_;
    QString id_;
    QString file_;
    qint16 left_ = 0, top_ = 0;
    bool visible_ = false;
    agent::AgentCommands commands_;
};

class FakeAgentCharacters : public agent::AgentCharacters {
public:
    explicit FakeAgentCharacters(FakeAgentControl* control) : control_(control) {}
    bool Load(const QString& CharacterID, const QString& LoadKey,
              QString* error = nullptr) override;
    agent::AgentCharacter* Character(const QString& CharacterID) override;
    void Unload(const QString& CharacterID) override;

    FakeAgentCharacter* character(const QString& id);
    QHash<QString, FakeAgentCharacter*> loaded;
    QStringList loadLog; // "Load:<id>:<file>" (also failed ones, with ":failed"), "Unload:<id>"

private:
    FakeAgentControl* control_;
};

// The engine control. Character files must be made known with addFile before
// they load; every other file fails to load.
class FakeAgentControl : public agent::AgentControl {
    Q_OBJECT
public:
    FakeAgentControl();
    ~FakeAgentControl() override;

    agent::AgentCharacters& Characters() override { return characters_; }
    FakeAgentCharacters& characters() { return characters_; }
    FakeAgentCharacter* character(const QString& id) { return characters_.character(id); }

    // A loadable character file with its animation names.
    void addFile(const QString& file, const QStringList& animations);
    QHash<QString, QStringList> files;

    // Raising the engine's events.
    void raiseCommand(const QString& id, const QString& name) {
        Q_EMIT Command(agent::UserInput{id, name});
    }
    void raiseDblClick(const QString& id, qint16 button = 1) {
        Q_EMIT DblClick(id, button, 0, 0, 0);
    }
    void raiseDragStart(const QString& id) { Q_EMIT DragStart(id, 1, 0, 0, 0); }
    void raiseDragComplete(const QString& id) { Q_EMIT DragComplete(id, 1, 0, 0, 0); }
    void raiseIdleStart(const QString& id) { Q_EMIT IdleStart(id); }
    void raiseShow(const QString& id, qint16 cause = 1) { Q_EMIT Show(id, cause); }
    void emitRequestComplete(const agent::Request& r) { Q_EMIT RequestComplete(r); }

    // Delivers events queued by Stop and StopAll.
    static void flush();

    // Makes CreateObject("Agent.Control.2") create fake controls; each new one
    // gets the files given here. last() is the most recent one.
    static void install(const QHash<QString, QStringList>& files);
    static void uninstall(); // CreateObject then fails
    static FakeAgentControl* last();

private:
    FakeAgentCharacters characters_;
};

// The animation names of a small test character like the default one.
QStringList defaultAnimations();

} // namespace fakes
