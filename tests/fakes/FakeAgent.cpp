#include "FakeAgent.h"

#include "platform/automation/Automation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace fakes {

namespace {
qint32 nextRequestId = 1000;
QPointer<FakeAgentControl> lastControl;
} // namespace

FakeAgentCharacter::FakeAgentCharacter(FakeAgentControl* control, QString id, QString file,
                                       QStringList anims)
    : animations(std::move(anims)), control_(control), id_(std::move(id)), file_(std::move(file)) {}

agent::Request FakeAgentCharacter::enqueue(const QString& kind, const QString& text, qint16 x,
                                           qint16 y) {
    auto r = std::make_shared<agent::AgentRequest>();
    r->ID = nextRequestId++;
    r->Status = agent::RequestStatus::Pending;
    Entry e{r, kind, text, x, y};
    log.append(e);
    queue.append(e);
    if (kind == u"MoveTo") {
        history << QStringLiteral("MoveTo:%1,%2").arg(x).arg(y);
    } else if (text.isNull()) {
        history << kind;
    } else {
        history << kind + u':' + text;
    }
    return r;
}

agent::Request FakeAgentCharacter::MoveTo(qint16 x, qint16 y, qint32 /*Speed*/) {
    return enqueue(QStringLiteral("MoveTo"), {}, x, y);
}

void FakeAgentCharacter::finish(Entry e, agent::RequestStatus status, bool queued) {
    e.request->Status = status;
    if (status == agent::RequestStatus::Complete) {
        if (e.kind == u"Show") {
            visible_ = true;
        } else if (e.kind == u"Hide") {
            visible_ = false;
        } else if (e.kind == u"MoveTo") {
            left_ = e.x;
            top_ = e.y;
        }
    }
    QPointer<FakeAgentControl> control(control_);
    const QString id = id_;
    const bool raiseShow = status == agent::RequestStatus::Complete && e.kind == u"Show";
    auto deliver = [control, id, raiseShow, request = e.request] {
        if (!control) {
            return;
        }
        if (raiseShow) {
            control->raiseShow(id, 1);
        }
        control->emitRequestComplete(request);
    };
    if (queued) {
        QTimer::singleShot(0, control_, deliver);
    } else {
        deliver();
    }
}

bool FakeAgentCharacter::completeNext(agent::RequestStatus status) {
    if (queue.isEmpty()) {
        return false;
    }
    finish(queue.takeFirst(), status, false);
    return true;
}

bool FakeAgentCharacter::complete(const agent::Request& request, agent::RequestStatus status) {
    for (int i = 0; i < queue.size(); ++i) {
        if (agent::SameRequest(queue[i].request, request)) {
            finish(queue.takeAt(i), status, false);
            return true;
        }
    }
    return false;
}

int FakeAgentCharacter::completeAll(int limit) {
    int n = 0;
    while (n < limit && completeNext()) {
        ++n;
    }
    return n;
}

void FakeAgentCharacter::Stop() {
    history << QStringLiteral("Stop");
    const QList<Entry> removed = queue;
    queue.clear();
    for (const Entry& e : removed) {
        finish(e, agent::RequestStatus::Interrupted, true);
    }
}

void FakeAgentCharacter::StopAll(const QString& Types) {
    history << (Types.isEmpty() ? QStringLiteral("StopAll") : QStringLiteral("StopAll:") + Types);
    QStringList types;
    for (const QString& t : Types.split(u',', Qt::SkipEmptyParts)) {
        types << t.trimmed().toLower();
    }
    QList<Entry> kept;
    QList<Entry> removed;
    for (const Entry& e : queue) {
        const QString kind = e.kind == u"MoveTo" ? QStringLiteral("move") : e.kind.toLower();
        (types.isEmpty() || types.contains(kind) ? removed : kept).append(e);
    }
    queue = kept;
    for (const Entry& e : removed) {
        finish(e, agent::RequestStatus::Interrupted, true);
    }
}

bool FakeAgentCharacters::Load(const QString& CharacterID, const QString& LoadKey, QString* error) {
    auto fail = [&](const QString& why) {
        loadLog << QStringLiteral("Load:%1:%2:failed").arg(CharacterID, LoadKey);
        if (error) {
            *error = why;
        }
        return false;
    };
    if (loaded.contains(CharacterID)) {
        return fail(QStringLiteral("identifier already loaded"));
    }
    if (!control_->files.contains(LoadKey)) {
        return fail(QStringLiteral("character file not found"));
    }
    loaded.insert(CharacterID, new FakeAgentCharacter(control_, CharacterID, LoadKey,
                                                      control_->files.value(LoadKey)));
    loadLog << QStringLiteral("Load:%1:%2").arg(CharacterID, LoadKey);
    return true;
}

agent::AgentCharacter* FakeAgentCharacters::Character(const QString& CharacterID) {
    return character(CharacterID);
}

FakeAgentCharacter* FakeAgentCharacters::character(const QString& id) {
    return loaded.value(id, nullptr);
}

void FakeAgentCharacters::Unload(const QString& CharacterID) {
    if (FakeAgentCharacter* c = loaded.take(CharacterID)) {
        loadLog << QStringLiteral("Unload:%1").arg(CharacterID);
        c->deleteLater();
    }
}

FakeAgentControl::FakeAgentControl() : characters_(this) {
    lastControl = this;
}

FakeAgentControl::~FakeAgentControl() {
    qDeleteAll(characters_.loaded);
}

void FakeAgentControl::addFile(const QString& file, const QStringList& animations) {
    files.insert(file, animations);
}

void FakeAgentControl::flush() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void FakeAgentControl::install(const QHash<QString, QStringList>& files) {
    automation::RegisterClass(QStringLiteral("Agent.Control.2"),
                              [files]() -> std::unique_ptr<QObject> {
                                  auto c = std::make_unique<FakeAgentControl>();
                                  c->files = files;
                                  return c;
                              });
}

void FakeAgentControl::uninstall() {
    automation::UnregisterClass(QStringLiteral("Agent.Control.2"));
}

FakeAgentControl* FakeAgentControl::last() {
    return lastControl.data();
}

QStringList defaultAnimations() {
    return {QStringLiteral("Announce"),
            QStringLiteral("AnnounceReturn"),
            QStringLiteral("Sing_2"),
            QStringLiteral("GetAttention"),
            QStringLiteral("GetAttentionReturn"),
            QStringLiteral("Surprised"),
            QStringLiteral("Sad"),
            QStringLiteral("Congratulate"),
            QStringLiteral("Congratulate_2"),
            QStringLiteral("Pleased"),
            QStringLiteral("DoMagic1"),
            QStringLiteral("DoMagic2"),
            QStringLiteral("EatRudi"),
            QStringLiteral("EatRudiReturn"),
            QStringLiteral("Decline"),
            QStringLiteral("DeclineRudiReturn"),
            QStringLiteral("Greet"),
            QStringLiteral("Wave")};
}

} // namespace fakes
