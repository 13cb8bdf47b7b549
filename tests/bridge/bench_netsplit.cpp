// A netsplit: every member of one watched channel quits, one QUIT event after
// the other, through the bridge's event handler with the notice rules, the
// character's notice and the member-list refresh after each one. The members
// quit from the end of the list, so that every test of the member rule walks
// the whole remaining list (the worst case).
#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "fakes/FakeAgent.h"
#include "fakes/FakeRinkle.h"
#include "notices/NoticeList.h"
#include "startup/Global.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qint32 QUIT_MESSAGE = 11;

// A host that keeps the member list of a channel as one text and answers with
// its first members (the members quit from the end of the list), so that the
// burst measures the core rather than the joining of the fake's member table.
class TextHost : public fakes::FakeRinkle {
public:
    void prepare(const QStringList& names) {
        text = names.join(u' ');
        ends.clear();
        qsizetype end = 0;
        for (const QString& n : names) {
            end += n.size();
            ends << end;
            ++end;
        }
    }
    VbBool ChannelUsers(qint32 SettingNo, const QString& Channel, QString& UserList,
                        qint32& UserCount) override {
        FakeRinkle::ServerSet* s = SettingNo == 1 ? &sets[0] : nullptr;
        FakeRinkle::Channel* c = s ? s->channel(Channel) : nullptr;
        if (!c || c->members.isEmpty()) {
            UserList.clear();
            UserCount = 0;
            return c ? VbTrue : VbFalse;
        }
        UserCount = qint32(c->members.size());
        UserList = text.left(ends[UserCount - 1]);
        return VbTrue;
    }
    QString text;
    QList<qsizetype> ends;
};

template <bool PreparedText> void RunNetsplit(benchmark::State& state) {
    const int members = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fakes::FakeAgentControl::install(
            {{QStringLiteral("tamble.acs"), fakes::defaultAnimations()}});
        QStringList names;
        for (int i = 0; i < members; ++i) {
            names << QStringLiteral("user%1").arg(i);
        }
        fakes::FakeRinkle* host = nullptr;
        if (PreparedText) {
            auto textHost = std::make_unique<TextHost>();
            textHost->prepare(names);
            host = fakes::FakeRinkle::install(std::move(textHost));
        } else {
            host = fakes::FakeRinkle::install();
        }
        host->addSet(QStringLiteral("net"), true).myNick = QStringLiteral("me");
        host->join(QStringLiteral("net"), QStringLiteral("#split"), names);
        CharObj = new LM2Char;
        BridgeObj = new LM2RINKLE;
        if (!CharObj->Inititalize() || !BridgeObj->Inititalize()) {
            state.SkipWithError("the core did not start");
            break;
        }
        NoticeList::InitNoticeLists();
        NoticeList::AddChannelNotice(QStringLiteral("net"), QStringLiteral("#split"));
        fakes::FakeRinkle::Channel* channel =
            host->set(QStringLiteral("net"))->channel(QStringLiteral("#split"));
        state.ResumeTiming();

        for (int i = members - 1; i >= 0; --i) {
            // The host has dropped the member when it reports the quit.
            channel->members.removeLast();
            host->raiseIRCEvent(QStringLiteral("net"), QUIT_MESSAGE,
                                names[i] + QStringLiteral(" u@h *.net *.split"));
        }

        state.PauseTiming();
        auto* engine = static_cast<fakes::FakeAgentControl*>(CharObj->agentControl());
        const auto* character = engine->character(QStringLiteral("LM2Char"));
        qsizetype notices = 0;
        for (const QString& h : character->history) {
            notices += h.startsWith(u"Speak:") ? 1 : 0;
        }
        if (notices != members) {
            state.SkipWithError("not every quit was announced");
        }
        delete CharObj;
        CharObj = nullptr;
        delete BridgeObj;
        BridgeObj = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fakes::FakeRinkle::uninstall();
        fakes::FakeAgentControl::uninstall();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.counters["events"] = double(members);
}

// The fake host joins its member table for every member-list question.
void BM_Netsplit(benchmark::State& state) {
    RunNetsplit<false>(state);
}
BENCHMARK(BM_Netsplit)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// The host answers from a member text it keeps ready: the core's own cost.
void BM_NetsplitPreparedHost(benchmark::State& state) {
    RunNetsplit<true>(state);
}
BENCHMARK(BM_NetsplitPreparedHost)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

} // namespace

int main(int argc, char** argv) {
    // Private settings and runtime folders: the character reads the settings.
    QTemporaryDir home;
    for (const char* name : {"config", "data", "runtime"}) {
        QDir(home.path()).mkpath(QString::fromLatin1(name));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
