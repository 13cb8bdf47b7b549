#include "DesktopControl.h"

#include "CharacterFolders.h"
#include "DesktopCharacter.h"

#include <QRandomGenerator>

#include <atomic>

namespace agent::engine {

namespace {

// Characters larger than this are refused (a damaged file, not a character).
constexpr int kMaxCharacterSide = 2048;

std::atomic<qint32> lastRequestId{0};

} // namespace

DesktopControl::DesktopControl(Loader loader, EngineOptions options, QObject* parent)
    : loader_(std::move(loader)), clock_(options.clock ? options.clock : systemClock()),
      random_(options.random ? options.random : RandomSource([](quint32 bound) {
          return bound == 0 ? 0u : QRandomGenerator::global()->bounded(bound);
      })),
      timing_(options.timing), characters_(this) {
    setParent(parent);
}

DesktopControl::~DesktopControl() {
    loaded_.clear();
}

Request DesktopControl::newRequest() {
    auto r = std::make_shared<AgentRequest>();
    r->ID = ++lastRequestId;
    r->Status = RequestStatus::Pending;
    return r;
}

void DesktopControl::complete(const Request& request, RequestStatus status, const QString& why) {
    request->Status = status;
    request->Description = why;
    post([this, request] { Q_EMIT RequestComplete(request); });
}

void DesktopControl::post(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

DesktopCharacter* DesktopControl::character(const QString& id) const {
    for (const auto& c : loaded_) {
        if (c->CharacterID().compare(id, Qt::CaseInsensitive) == 0) {
            return c.get();
        }
    }
    return nullptr;
}

QList<DesktopCharacter*> DesktopControl::characters() const {
    QList<DesktopCharacter*> out;
    for (const auto& c : loaded_) {
        out << c.get();
    }
    return out;
}

bool DesktopControl::loadCharacter(const QString& id, const QString& file, model::Character model,
                                   QString* error) {
    auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (id.isEmpty()) {
        return fail(QStringLiteral("a character needs an identifier"));
    }
    if (character(id)) {
        return fail(QStringLiteral("a character is already loaded as %1").arg(id));
    }
    if (model.width == 0 || model.height == 0 || model.width > kMaxCharacterSide ||
        model.height > kMaxCharacterSide) {
        return fail(QStringLiteral("%1: the character's size %2 x %3 is not usable")
                        .arg(file)
                        .arg(model.width)
                        .arg(model.height));
    }
    loaded_.push_back(std::make_unique<DesktopCharacter>(this, id, file, std::move(model)));
    return true;
}

bool DesktopControl::Collection::Load(const QString& id, const QString& key, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // Refused before the file is read: the identifier is the cheap check.
    if (id.isEmpty()) {
        return fail(QStringLiteral("a character needs an identifier"));
    }
    if (control_->character(id)) {
        return fail(QStringLiteral("a character is already loaded as %1").arg(id));
    }
    QString why;
    const QString path = findCharacterFile(key, &why);
    if (path.isEmpty()) {
        return fail(why);
    }
    if (!control_->loader_) {
        return fail(QStringLiteral("no character file reader"));
    }
    std::optional<model::Character> model = control_->loader_(path, &why);
    if (!model) {
        return fail(why.isEmpty() ? QStringLiteral("cannot read %1").arg(path) : why);
    }
    return control_->loadCharacter(id, path, std::move(*model), error);
}

AgentCharacter* DesktopControl::Collection::Character(const QString& id) {
    return control_->character(id);
}

void DesktopControl::Collection::Unload(const QString& id) {
    auto& loaded = control_->loaded_;
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if ((*it)->CharacterID().compare(id, Qt::CaseInsensitive) == 0) {
            std::unique_ptr<DesktopCharacter> gone = std::move(*it);
            loaded.erase(it);
            gone->shutdown();
            return; // the character and its windows go with `gone`
        }
    }
}

} // namespace agent::engine
