// Parsing and dispatching IRC traffic, and a 10,000-nickname NAMES reply.
//
//   cmake -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLM2_BENCH=ON && ninja -C build/host
//   taskset -c 0 build/host/tests/rinkle/bench_irc --benchmark_min_time=2
//
// Instruction counts per line (repeatable on a busy machine):
//   tests/rinkle/bench_irc_callgrind.sh build/host/tests/rinkle/bench_irc
#include "rinkle/host/IrcHost.h"
#include "rinkle/host/IrcMessage.h"
#include "rinkle/host/IrcSession.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace rinkle::host;

namespace {

class NullDelegate : public IrcSession::Delegate {
public:
    void sendLine(const QByteArray&, bool) override {}
    bool sendCtcpReply(const QByteArray&, const QByteArray&) override { return true; }
    void ircEvent(qint32, const QString& t) override { n += t.size(); }
    void messageEvent(const QString&, const QString&, const QString&, qint16,
                      const QString& m) override {
        n += m.size();
    }
    void numericEvent(qint32, const QString& m) override { n += m.size(); }
    void ctcpEvent(const QString&, const QString&, const QString&, qint16,
                   const QString& m) override {
        n += m.size();
    }
    void keywordEvent(const QString&, const QString&) override { ++n; }
    qsizetype n = 0;
};

ServerSet benchSet() {
    ServerSet s;
    s.name = QStringLiteral("bench");
    s.host = QStringLiteral("irc.test");
    s.nicks = {QStringLiteral("me")};
    s.user = QStringLiteral("u");
    s.keywords = {QStringLiteral("tamble")};
    return s;
}

// Channel traffic as a busy channel sends it: mostly messages, with tags from
// a modern server, joins, parts, quits, nick changes and a few numerics.
QList<QByteArray> traffic() {
    QList<QByteArray> lines;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray n = "user" + QByteArray::number(i % 50);
        switch (i % 20) {
        case 0:
            lines.append(":" + n + "!~" + n + "@host-" + QByteArray::number(i) +
                         ".example.net JOIN #chan");
            break;
        case 1:
            lines.append(":" + n + "!~" + n + "@host.example.net PART #chan :see you");
            break;
        case 2:
            lines.append(":" + n + "!~" + n + "@host.example.net NICK " + n + "_");
            break;
        case 3:
            lines.append(":irc.test 311 me " + n + " ~" + n + " host.example.net * :Real Name");
            break;
        case 4:
            lines.append(
                "@time=2024-05-01T12:00:00.000Z;msgid=abc" + QByteArray::number(i) + " :" + n +
                "!~" + n +
                "@host.example.net PRIVMSG #chan :a message with a few more words in it, tamble");
            break;
        case 5:
            lines.append(":" + n + "!~" + n + "@host.example.net QUIT :Quit: leaving");
            break;
        default:
            lines.append(":" + n + "!~" + n +
                         "@host.example.net PRIVMSG #chan :hello there, how is everyone today?");
        }
    }
    return lines;
}

void BM_ParseSimpleLines(benchmark::State& state) {
    const QByteArray line =
        ":nick!user@host.example.net PRIVMSG #chan :hello there, how is everyone today?";
    for (auto _ : state) {
        IrcMessage m;
        benchmark::DoNotOptimize(ParseIrcLine(line, m));
        benchmark::DoNotOptimize(m.paramCount);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSimpleLines);

void BM_ParseTraffic(benchmark::State& state) {
    const QList<QByteArray> lines = traffic();
    for (auto _ : state) {
        for (const QByteArray& l : lines) {
            IrcMessage m;
            benchmark::DoNotOptimize(ParseIrcLine(l, m));
            benchmark::DoNotOptimize(m.paramCount);
        }
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ParseTraffic);

// Parse, state and events: the whole way from a line to the host's events.
void BM_DispatchTraffic(benchmark::State& state) {
    const QList<QByteArray> lines = traffic();
    const ServerSet set = benchSet();
    NullDelegate d;
    IrcSession s(set, d);
    s.start();
    s.handleLine(":irc.test 001 me :Welcome");
    s.handleLine(":me!u@h JOIN #chan");
    for (auto _ : state) {
        for (const QByteArray& l : lines) {
            s.handleLine(l);
        }
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_DispatchTraffic);

// The same traffic the whole way to the automation events: the session, the
// connection and the host, whose signals reach connected handlers as they
// reach the bridge.
void BM_DispatchTrafficToEvents(benchmark::State& state) {
    const QList<QByteArray> lines = traffic();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("servers.ini")));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("[bench]\nhost = irc.test\ntls = no\nnick = me\nuser = u\n"
                   "keywords = tamble\n") < 0) {
        state.SkipWithError("cannot write the server-set file");
        return;
    }
    file.close();
    IrcHost host(file.fileName(), nullptr);
    qsizetype n = 0;
    QObject::connect(&host, &rinkle::RinkleApplication::IRCEvent,
                     [&n](const QString&, qint32, const QString& t) { n += t.size(); });
    QObject::connect(&host, &rinkle::RinkleApplication::MessageEvent,
                     [&n](const QString&, const QString&, const QString&, const QString&, qint16,
                          const QString& m) { n += m.size(); });
    QObject::connect(&host, &rinkle::RinkleApplication::NumericMessageEvent,
                     [&n](const QString&, qint32, const QString& m) { n += m.size(); });
    QObject::connect(&host, &rinkle::RinkleApplication::CTCPMessageEvent,
                     [&n](const QString&, const QString&, const QString&, const QString&, qint16,
                          const QString& m) { n += m.size(); });
    QObject::connect(
        &host, &rinkle::RinkleApplication::RinkleEvent,
        [&n](const QString&, const QString&, const QVariantList& d) { n += d.size(); });
    host.Attach();
    host.OpenSetting(1);
    IrcSession& s = host.connection(1)->session();
    s.start();
    s.handleLine(":irc.test 001 me :Welcome");
    s.handleLine(":me!u@h JOIN #chan");
    for (auto _ : state) {
        for (const QByteArray& l : lines) {
            s.handleLine(l);
        }
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_DispatchTrafficToEvents);

void BM_Names10000(benchmark::State& state) {
    QList<QByteArray> replies;
    QByteArray chunk;
    for (int i = 0; i < 10000; ++i) {
        chunk += (i % 10 == 0  ? "@"
                  : i % 7 == 0 ? "+"
                               : "") +
                 QByteArray("nickname") + QByteArray::number(i) + ' ';
        if (chunk.size() > 400) {
            replies.append(":irc.test 353 me = #big :" + chunk);
            chunk.clear();
        }
    }
    replies.append(":irc.test 353 me = #big :" + chunk);
    replies.append(":irc.test 366 me #big :End of NAMES list");
    const ServerSet set = benchSet();
    NullDelegate d;
    IrcSession s(set, d);
    s.start();
    s.handleLine(":irc.test 001 me :Welcome");
    s.handleLine(":me!u@h JOIN #big");
    for (auto _ : state) {
        for (const QByteArray& l : replies) {
            s.handleLine(l);
        }
    }
    state.counters["lines"] = double(replies.size());
    state.counters["members"] = double(s.memberCount(QStringLiteral("#big")));
}
BENCHMARK(BM_Names10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
