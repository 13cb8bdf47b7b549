#include "CoreFixture.h"

#include "StubForms.h"
#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "notices/NoticeList.h"
#include "platform/windows/Forms.h"
#include "platform/windows/MsgBox.h"
#include "startup/Global.h"
#include "startup/StartupForms.h"
#include "startup/Version.h"
#include "startup/modMain.h"

#include <QCoreApplication>
#include <QEvent>

namespace coretest {

QHash<QString, QStringList> CoreTest::defaultFiles() {
    return {{QStringLiteral("tamble.acs"), fakes::defaultAnimations()},
            {QStringLiteral("rudi.acs"), {QStringLiteral("Show")}}};
}

void CoreTest::SetUp() {
    windows::setApplicationTitle(AppTitle);
    windows::setMsgBoxHandler([this](const QString& prompt, int buttons, const QString& title) {
        boxes << QStringLiteral("%1|%2|%3").arg(title).arg(buttons).arg(prompt);
        return int(windows::vbOK);
    });
    modMain::setProcessEndHook([this] { ++ended; });
    RegisterStartupForms();
    StubForm::log().clear();
    StubForm::onLoad() = nullptr;
    StubForm::onUnload() = nullptr;
    installEngine();
    rinkle = fakes::FakeRinkle::install();
    NoticeList::InitNoticeLists(); // empty: fresh settings, no bridge
}

void CoreTest::TearDown() {
    delete CharObj;
    CharObj = nullptr;
    delete BridgeObj;
    BridgeObj = nullptr;
    windows::Forms().unloadAll();
    fakes::FakeAgentControl::flush();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fakes::FakeRinkle::uninstall();
    fakes::FakeAgentControl::uninstall();
    LM2Char::setRandomSource(nullptr);
    modMain::setProcessEndHook(nullptr);
    windows::setMsgBoxHandler(nullptr);
    StubForm::onLoad() = nullptr;
    StubForm::onUnload() = nullptr;
    NoticeList::InitNoticeLists();
}

void CoreTest::installEngine(const QHash<QString, QStringList>& files) {
    fakes::FakeAgentControl::install(files);
}

bool CoreTest::startCharacter() {
    CharObj = new LM2Char;
    return CharObj->Inititalize();
}

bool CoreTest::startBridge() {
    BridgeObj = new LM2RINKLE;
    return BridgeObj->Inititalize();
}

fakes::FakeAgentControl* CoreTest::engine() const {
    return CharObj ? static_cast<fakes::FakeAgentControl*>(CharObj->agentControl()) : nullptr;
}

fakes::FakeAgentCharacter* CoreTest::ch() const {
    fakes::FakeAgentControl* e = engine();
    return e ? e->character(QStringLiteral("LM2Char")) : nullptr;
}

QStringList CoreTest::historyOf(const QString& prefix) const {
    QStringList out;
    if (fakes::FakeAgentCharacter* c = ch()) {
        for (const QString& h : c->history) {
            if (h.startsWith(prefix)) {
                out << h;
            }
        }
    }
    return out;
}

} // namespace coretest
