// Shows one character and leaves it standing idle, for the idle CPU and
// memory measurements of measure.sh; or plays an animation over and over and
// reports how late its frames were painted.
//
//   lm2_engine_idle (--builtin | FILE) [--seconds N]            idle; quit after N s
//   lm2_engine_idle (--builtin | FILE) --play NAME [--seconds N] frame timing (default 10 s)
//
// Prints "shown" once the character is on screen.
#include "agent/engine/DesktopCharacter.h"
#include "agent/engine/DesktopEngine.h"
#include "agent/engine/SampleCharacter.h"
#ifdef LM2_HAVE_ACS
#include "agent/acs/Acs.h"
#endif

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace agent;

int main(int argc, char** argv) {
    engine::PreferX11Platform();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args = QApplication::arguments().mid(1);
    QString play;
    int seconds = -1;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == u"--play") {
            play = args[i + 1];
        } else if (args[i] == u"--seconds") {
            seconds = args[i + 1].toInt();
        } else {
            continue;
        }
        args.remove(i, 2);
        --i;
    }
    if (args.size() != 1) {
        std::fprintf(stderr,
                     "usage: lm2_engine_idle (--builtin | FILE) [--play NAME] [--seconds N]\n");
        return 2;
    }
    engine::Loader loader = [](const QString& path,
                               QString* error) -> std::optional<model::Character> {
#ifdef LM2_HAVE_ACS
        return acs::ReadAcsFile(path, error);
#else
        *error = path + QStringLiteral(": no character file reader in this build");
        return std::nullopt;
#endif
    };
    std::unique_ptr<engine::DesktopControl> control = engine::CreateDesktopControl(loader);
    if (!control) {
        std::fprintf(stderr, "lm2_engine_idle: no display\n");
        return 1;
    }
    QString error;
    const bool ok = args[0] == u"--builtin"
                        ? control->loadCharacter(QStringLiteral("C"), QStringLiteral("builtin"),
                                                 engine::makeSampleCharacter(), &error)
                        : control->Characters().Load(QStringLiteral("C"), args[0], &error);
    if (!ok) {
        std::fprintf(stderr, "lm2_engine_idle: %s\n", qPrintable(error));
        return 1;
    }
    engine::DesktopCharacter* c = control->character(QStringLiteral("C"));
    c->setLeft(100);
    c->setTop(100);

    std::vector<qint64> lateness;
    Request current = c->Show();
    bool shown = false;
    QObject::connect(control.get(), &AgentControl::RequestComplete, c, [&](const Request& r) {
        if (!SameRequest(r, current)) {
            return;
        }
        if (!shown) {
            shown = true;
            std::printf("shown\n");
            std::fflush(stdout);
            if (seconds > 0 || !play.isEmpty()) {
                QTimer::singleShot((seconds > 0 ? seconds : 10) * 1000, &app, &QApplication::quit);
            }
            if (play.isEmpty()) {
                return;
            }
            c->setPaintObserver([&](qint64 due, qint64 painted) {
                if (due >= 0) {
                    lateness.push_back(painted - due);
                }
            });
        }
        if (!play.isEmpty()) {
            current = c->Play(play);
            if (current->Status == RequestStatus::Failed) {
                std::fprintf(stderr, "lm2_engine_idle: %s\n", qPrintable(current->Description));
                QApplication::exit(1);
            }
        }
    });
    const int rc = QApplication::exec();
    if (!play.isEmpty() && !lateness.empty()) {
        std::sort(lateness.begin(), lateness.end());
        const auto at = [&](double q) { return lateness[size_t(q * double(lateness.size() - 1))]; };
        std::printf("frames=%zu median=%lld p90=%lld max=%lld (ms painted after due)\n",
                    lateness.size(), (long long)at(0.5), (long long)at(0.9),
                    (long long)lateness.back());
    }
    return rc;
}
