// Feeds arbitrary host events (IRC, message, numeric, CTCP and window events,
// with texts from the network) through the bridge into the notice rules and
// the character. Checks that no command line that the bridge hands to the host
// carries CR, LF or NUL inside, and that every CTCP line parses.
//
// Input: byte 0 chooses the event, byte 1 a number (the IRC kind, the message
// type or the numeric offset), the rest is UTF-8 text; for window events the
// text is cut at NUL into the data elements.
#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "fakes/FakeAgent.h"
#include "fakes/FakeRinkle.h"
#include "notices/NoticeList.h"
#include "platform/windows/Forms.h"
#include "rinkle/CommandLine.h"
#include "startup/Global.h"
#include "startup/StartupForms.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QTemporaryDir* home = nullptr;

void checkScripts(const fakes::FakeRinkle* host) {
    for (const QString& entry : host->scripts) {
        QString line = entry.section(u'|', 1);
        if (line.endsWith(QLatin1String("\r\n"))) {
            line.chop(2);
        }
        if (rinkle::HasLineBreakOrNul(line)) {
            std::abort();
        }
        if (line.startsWith(QLatin1String("/ctcp")) && !rinkle::ParseCommandLine(line)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    home = new QTemporaryDir;
    for (const char* name : {"config", "data", "runtime"}) {
        QDir(home->path()).mkpath(QString::fromLatin1(name));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home->path() + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home->path() + QStringLiteral("/runtime")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    RegisterStartupForms();
    windows::Forms().load(QStringLiteral("frmTimer"));
    fakes::FakeAgentControl::install({{QStringLiteral("tamble.acs"), fakes::defaultAnimations()},
                                      {QStringLiteral("rudi.acs"), {}}});
    CharObj = new LM2Char;
    if (!CharObj->Inititalize()) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    fakes::FakeRinkle* host = fakes::FakeRinkle::install();
    auto& net = host->addSet(QStringLiteral("net"), true);
    net.myNick = QStringLiteral("me");
    host->join(QStringLiteral("net"), QStringLiteral("#watch"),
               {QStringLiteral("@alice"), QStringLiteral("bob")});
    BridgeObj = new LM2RINKLE;
    BridgeObj->Inititalize();
    NoticeList::InitNoticeLists();
    NoticeList::AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    NoticeList::AddNickNotice(QStringLiteral("dave"));
    BridgeObj->Whois(QStringLiteral("net"), QStringLiteral("bob"));
    // A known CA, so that LM2PLAY replies are obeyed.
    host->raiseCTCP(QStringLiteral("net"), QStringLiteral("ca"), QStringLiteral("LM2IAMCA"), 1);

    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));
    const int n = data[1];
    const QString set = QStringLiteral("net");
    switch (data[0] % 6) {
    case 0:
        host->raiseIRCEvent(set, n % 30, text);
        break;
    case 1:
        host->raiseMessage(set, text.section(u' ', 0, 0), text.section(u' ', 1, 1),
                           text.section(u' ', 2), qint16(n % 3));
        break;
    case 2:
        host->raiseNumeric(set, 300 + n, text);
        break;
    case 3:
        host->raiseCTCP(set, text.section(u' ', 0, 0), text.section(u' ', 1), qint16(n % 3));
        break;
    case 4:
        host->raiseCTCP(set, QStringLiteral("ca"), text, qint16(n % 2));
        break;
    default: {
        QVariantList items;
        for (const QString& part : text.split(QChar(0))) {
            items << part;
        }
        static const char* const kinds[] = {"MOVE", "SIZE", "ACTIVEWINDOW", "KEYWORD", "OTHER"};
        host->raiseRinkleEvent(set, QString::fromLatin1(kinds[n % 5]), items);
        break;
    }
    }
    if (BridgeObj) {
        BridgeObj->CheckDengon();
        BridgeObj->Dengon(set, text.section(u' ', 0, 0), text);
    }
    checkScripts(host);

    delete BridgeObj;
    BridgeObj = nullptr;
    fakes::FakeRinkle::uninstall();
    auto* engine = static_cast<fakes::FakeAgentControl*>(CharObj->agentControl());
    engine->character(QStringLiteral("LM2Char"))->completeAll();
    engine->characters().Unload(QStringLiteral("LM2Feed"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* c = engine->character(QStringLiteral("LM2Char"));
    c->log.clear();
    c->queue.clear();
    c->history.clear();
    return 0;
}
