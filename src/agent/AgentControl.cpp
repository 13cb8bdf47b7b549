#include "AgentControl.h"

namespace agent {

AgentCommand::AgentCommand(AgentCommands* owner, QString name, QString caption, QString voice,
                           bool enabled, bool visible)
    : owner_(owner), name_(std::move(name)), caption_(std::move(caption)), voice_(std::move(voice)),
      enabled_(enabled), visible_(visible) {}

void AgentCommand::setEnabled(bool e) {
    if (enabled_ != e) {
        enabled_ = e;
        Q_EMIT owner_->changed();
    }
}

void AgentCommand::setVisible(bool v) {
    if (visible_ != v) {
        visible_ = v;
        Q_EMIT owner_->changed();
    }
}

void AgentCommand::setCaption(const QString& c) {
    if (caption_ != c) {
        caption_ = c;
        Q_EMIT owner_->changed();
    }
}

AgentCommands::~AgentCommands() {
    qDeleteAll(commands_);
}

void AgentCommands::setCaption(const QString& c) {
    caption_ = c;
    Q_EMIT changed();
}

void AgentCommands::setVisible(bool v) {
    visible_ = v;
    Q_EMIT changed();
}

void AgentCommands::setGlobalVoiceCommandsEnabled(bool v) {
    voice_ = v;
    Q_EMIT changed();
}

AgentCommand* AgentCommands::Add(const QString& Name, const QString& Caption, const QString& Voice,
                                 bool Enabled, bool Visible) {
    if (AgentCommand* existing = Command(Name)) {
        return existing;
    }
    auto* c = new AgentCommand(this, Name, Caption, Voice, Enabled, Visible);
    commands_.append(c);
    Q_EMIT changed();
    return c;
}

AgentCommand* AgentCommands::Command(const QString& Name) const {
    for (AgentCommand* c : commands_) {
        if (c->Name() == Name) {
            return c;
        }
    }
    return nullptr;
}

} // namespace agent
