#pragma once

#include "EngineOptions.h"
#include "agent/AgentControl.h"

#include <QList>

#include <functional>
#include <memory>

namespace agent::engine {

class DesktopCharacter;

// The desktop engine's control ("Agent.Control.2"): the loaded characters and
// the events. Every event is delivered from the event loop, after the call
// into the engine that caused it has returned.
class DesktopControl : public AgentControl {
    Q_OBJECT
public:
    explicit DesktopControl(Loader loader, EngineOptions options = {}, QObject* parent = nullptr);
    ~DesktopControl() override;

    AgentCharacters& Characters() override { return characters_; }

    // Loads a character model that is already in memory, as if read from
    // `file` (which names it for HasOtherClients). The same refusals as Load.
    bool loadCharacter(const QString& id, const QString& file, model::Character model,
                       QString* error = nullptr);

    // The loaded character (identifiers compare without regard to case), or null.
    DesktopCharacter* character(const QString& id) const;
    QList<DesktopCharacter*> characters() const;

    // For the characters.
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    const RandomSource& random() const { return random_; }
    const EngineTiming& timing() const { return timing_; }
    // A new request, with an identifier unique in the process.
    Request newRequest();
    // Ends a request now and raises RequestComplete for it from the event loop.
    void complete(const Request& request, RequestStatus status, const QString& why = QString());
    // Runs f from the event loop (dropped if the control is gone by then).
    void post(std::function<void()> f);

private:
    class Collection : public AgentCharacters {
    public:
        explicit Collection(DesktopControl* control) : control_(control) {}
        bool Load(const QString& CharacterID, const QString& LoadKey,
                  QString* error = nullptr) override;
        AgentCharacter* Character(const QString& CharacterID) override;
        void Unload(const QString& CharacterID) override;

    private:
        DesktopControl* control_;
    };

    Loader loader_;
    std::shared_ptr<Clock> clock_;
    RandomSource random_;
    EngineTiming timing_;
    Collection characters_;
    std::vector<std::unique_ptr<DesktopCharacter>> loaded_;
};

} // namespace agent::engine
