#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The character engine as the character and the settings utility use it: the
// control "Agent.Control.2", its characters collection, each character's
// request queue, command set and events.
namespace agent {

// Outcome of a request, as RequestComplete reports it.
enum class RequestStatus : qint32 {
    Complete = 0,    // ran to its end
    Failed = 1,      // could not run (e.g. an animation the character lacks)
    Pending = 2,     // queued, not started
    Interrupted = 3, // removed by Stop or StopAll
    InProgress = 4,  // running
};

// The handle of one queued action. Two handles are the same request when their
// identifiers are equal; identifiers are unique for the process.
struct AgentRequest {
    qint32 ID = 0;
    RequestStatus Status = RequestStatus::Pending;
    QString Description; // why it failed, when it failed
};
using Request = std::shared_ptr<AgentRequest>;

// Same request (both non-null and equal identifiers).
inline bool SameRequest(const Request& a, const Request& b) {
    return a && b && a->ID == b->ID;
}

// What the user chose from a character's pop-up menu.
struct UserInput {
    QString CharacterID;
    QString Name;
};

class AgentCommands;

// One command of a character's command set.
class AgentCommand {
public:
    const QString& Name() const { return name_; }
    const QString& Caption() const { return caption_; }
    const QString& VoiceText() const { return voice_; }
    bool Enabled() const { return enabled_; }
    bool Visible() const { return visible_; }
    void setEnabled(bool e);
    void setVisible(bool v);
    void setCaption(const QString& c);

private:
    friend class AgentCommands;
    AgentCommand(AgentCommands* owner, QString name, QString caption, QString voice, bool enabled,
                 bool visible);
    AgentCommands* owner_;
    QString name_, caption_, voice_;
    bool enabled_, visible_;
};

// A character's command set: a caption and commands in the order added. The
// pop-up menu shows the visible commands while the set itself is visible.
// The same class serves the real engine and the tests.
class AgentCommands : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AgentCommands() override;

    const QString& Caption() const { return caption_; }
    void setCaption(const QString& c);
    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool GlobalVoiceCommandsEnabled() const { return voice_; }
    void setGlobalVoiceCommandsEnabled(bool v);

    // Adds a command at the end; a name that exists already is not added again.
    AgentCommand* Add(const QString& Name, const QString& Caption = QString(),
                      const QString& Voice = QString(), bool Enabled = true, bool Visible = true);
    // The command of that name (exact), or null.
    AgentCommand* Command(const QString& Name) const;
    QList<AgentCommand*> commands() const { return commands_; }
    int Count() const { return int(commands_.size()); }

Q_SIGNALS:
    void changed();

private:
    friend class AgentCommand;
    QString caption_;
    bool visible_ = true;
    bool voice_ = true;
    QList<AgentCommand*> commands_;
};

// The duration of a MoveTo when the caller gives none, in milliseconds.
inline constexpr qint32 kDefaultMoveSpeed = 1000;

// One loaded character. Show, Hide, Play, Speak and MoveTo queue requests that
// run one after another; each raises RequestComplete on the control when it ends
// or is removed.
class AgentCharacter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AgentCharacter() override = default;

    virtual QString CharacterID() const = 0;

    virtual Request Show() = 0;
    virtual Request Hide() = 0;
    virtual Request Play(const QString& Animation) = 0;
    virtual Request Speak(const QString& Text) = 0;
    // Walks so that the top-left corner lands on (x, y) in Speed milliseconds,
    // whatever the distance; Speed 0 puts it there without an animation.
    virtual Request MoveTo(qint16 x, qint16 y, qint32 Speed = kDefaultMoveSpeed) = 0;
    // Removes every queued request and ends the running one.
    virtual void Stop() = 0;
    // Removes the queued and running requests of the types named, separated by
    // commas: "Play", "Speak", "Move", "Show", "Hide"; an empty text means all.
    virtual void StopAll(const QString& Types = QString()) = 0;

    virtual qint16 Left() const = 0;
    virtual void setLeft(qint16 x) = 0;
    virtual qint16 Top() const = 0;
    virtual void setTop(qint16 y) = 0;
    virtual qint16 Width() const = 0;
    virtual qint16 Height() const = 0;
    virtual bool Visible() const = 0;
    // True while another process has the same character file loaded.
    virtual bool HasOtherClients() const = 0;
    // The character's animation names, in the character's order.
    virtual QStringList AnimationNames() const = 0;
    virtual AgentCommands& Commands() = 0;
};

// The loaded-characters collection of one control.
class AgentCharacters {
public:
    virtual ~AgentCharacters() = default;
    // Loads a character file (a file name found in the character folders, or a
    // path) under an identifier. False, with the reason in *error, when the file
    // cannot be loaded or the identifier is already loaded.
    virtual bool Load(const QString& CharacterID, const QString& LoadKey,
                      QString* error = nullptr) = 0;
    // The loaded character, or null.
    virtual AgentCharacter* Character(const QString& CharacterID) = 0;
    // Unloads it (its pending requests are dropped without events); nothing when not loaded.
    virtual void Unload(const QString& CharacterID) = 0;
};

// The engine control, class "Agent.Control.2".
class AgentControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AgentControl() override = default;

    virtual AgentCharacters& Characters() = 0;

Q_SIGNALS:
    void Command(const agent::UserInput& UserInput);
    // Button: 1 left, 2 right, 4 middle. Shift: 1 Shift, 2 Ctrl, 4 Alt. x, y: screen pixels.
    void DblClick(const QString& CharacterID, qint16 Button, qint16 Shift, qint16 x, qint16 y);
    void DragStart(const QString& CharacterID, qint16 Button, qint16 Shift, qint16 x, qint16 y);
    void DragComplete(const QString& CharacterID, qint16 Button, qint16 Shift, qint16 x, qint16 y);
    void RequestComplete(const agent::Request& Request);
    void IdleStart(const QString& CharacterID);
    // Cause: 1 by the program (Show), 2 by the user.
    void Show(const QString& CharacterID, qint16 Cause);
};

} // namespace agent

Q_DECLARE_METATYPE(agent::UserInput)
Q_DECLARE_METATYPE(agent::Request)
