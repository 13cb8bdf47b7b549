#include "CoreFixture.h"
#include "StubForms.h"
#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "notices/NoticeList.h"
#include "platform/windows/Forms.h"
#include "platform/windows/Markers.h"
#include "settings/Registry.h"
#include "startup/Global.h"
#include "startup/frmTimer.h"
#include "startup/modMain.h"

#include <QTimer>

using coretest::StubForm;

namespace {

const QString ErrorTitle = QStringLiteral("Tambleエージェント for RINKLE エラー");
const QString CrLf = QStringLiteral("\r\n");

class Startup : public coretest::CoreTest {};

TEST_F(Startup, BringsUpCharacterBridgeListsAndTimerInOrder) {
    Registry::SetCharName(QStringLiteral("Tama"));
    Registry::SetNOFChannelNotice(1);
    Registry::SetChannelNotice(0, QStringLiteral("net"), QStringLiteral("#c"));
    auto& net = rinkle->addSet(QStringLiteral("net"), true);
    net.windowLeft = 100;
    net.windowTop = 50;
    rinkle->join(QStringLiteral("net"), QStringLiteral("#c"), {QStringLiteral("@alice")});
    // What the timer window finds when it loads.
    QString membersAtTimer = QStringLiteral("no lists");
    bool bridgeUpAtTimer = false;
    windows::Forms().registerForm(QStringLiteral("frmTimer"), [&]() -> windows::Form* {
        if (NoticeList::ChannelNoticeCount() == 1) {
            membersAtTimer = NoticeList::ChannelNoticeAt(0).UserList;
        }
        bridgeUpAtTimer = BridgeObj && BridgeObj->IsConnect(QStringLiteral("net"));
        return new frmTimer;
    });

    modMain::Main();

    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_NE(CharObj, nullptr);
    ASSERT_NE(BridgeObj, nullptr);
    // Placed beside the host's active window, then shown, then the menu on.
    EXPECT_EQ(ch()->history,
              QStringList({QStringLiteral("MoveTo:300,50"), QStringLiteral("Show")}));
    EXPECT_TRUE(ch()->Commands().Visible());
    // The lists were loaded after the bridge was up: the member list came from the host.
    ASSERT_EQ(NoticeList::ChannelNoticeCount(), 1);
    EXPECT_EQ(NoticeList::ChannelNoticeAt(0).UserList, QStringLiteral("@alice"));
    const QStringList calls = rinkle->callNames();
    EXPECT_LT(calls.indexOf(QStringLiteral("Attach")), calls.indexOf(QStringLiteral("GetInfo")));
    EXPECT_LT(calls.indexOf(QStringLiteral("GetInfo")),
              calls.indexOf(QStringLiteral("ChannelUsers")));
    // Last, the hidden timer window marks the running copy: it loads after the
    // bridge is up and the lists are read.
    EXPECT_TRUE(bridgeUpAtTimer);
    EXPECT_EQ(membersAtTimer, QStringLiteral("@alice"));
    windows::Form* timer = windows::Forms().find(QStringLiteral("frmTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isVisible());
    EXPECT_TRUE(windows::FindWindowA(QStringLiteral("LM2TimerForm")));
}

TEST_F(Startup, FirstRunAsksForTheNameBeforeTheHostIsContacted) {
    coretest::RegisterStubForms({QStringLiteral("frmName")});
    bool bridgeAtNaming = true;
    bool hostTouchedAtNaming = true;
    bool markedAtNaming = true;
    StubForm::onLoad() = [&](StubForm* form) {
        bridgeAtNaming = BridgeObj != nullptr;
        markedAtNaming = windows::FindWindowA(QStringLiteral("LM2TimerForm"));
        hostTouchedAtNaming = !rinkle->calls.isEmpty();
        // As the naming dialog does; it closes without a name.
        CharObj->CommadsVisible(false);
        QTimer::singleShot(0, form, [form] { form->Unload(); });
    };
    rinkle->addSet(QStringLiteral("net"), true);

    modMain::Main();

    EXPECT_EQ(StubForm::log(),
              QStringList({QStringLiteral("load:frmName"), QStringLiteral("unload:frmName")}));
    EXPECT_FALSE(bridgeAtNaming);
    EXPECT_FALSE(hostTouchedAtNaming);
    EXPECT_FALSE(markedAtNaming);  // a second copy started now would run too
    EXPECT_NE(BridgeObj, nullptr); // start-up went on after the dialog
    EXPECT_TRUE(ch()->Commands().Visible());
    EXPECT_TRUE(windows::Forms().isLoaded(QStringLiteral("frmTimer")));
}

TEST_F(Startup, AnUnnamedCharacterStartsWithoutTheNamingDialog) {
    coretest::RegisterStubForms({QStringLiteral("frmName")});
    Registry::SetCharName(QStringLiteral("LM2NULLNAME"));
    modMain::Main();
    EXPECT_FALSE(StubForm::log().contains(QStringLiteral("load:frmName")));
    EXPECT_NE(BridgeObj, nullptr);
}

struct CharacterFailure {
    const char* name;
    bool engine;
    QString prompt;
};

class StartupCharacterFailure : public Startup,
                                public ::testing::WithParamInterface<CharacterFailure> {};

TEST_P(StartupCharacterFailure, ShowsItsMessageAndEndsBeforeTheBridge) {
    const CharacterFailure& c = GetParam();
    if (!c.engine) {
        fakes::FakeAgentControl::uninstall();
    }
    Registry::SetCharFileName(QStringLiteral("dog.acs")); // not a loadable file
    Registry::SetTotalWordCount(777);

    modMain::Main();

    EXPECT_EQ(boxes, QStringList({ErrorTitle + QStringLiteral("|16|") + c.prompt}));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(CharObj, nullptr);
    EXPECT_EQ(BridgeObj, nullptr);
    EXPECT_TRUE(rinkle->calls.isEmpty()); // the host was never created
    EXPECT_FALSE(windows::Forms().isLoaded(QStringLiteral("frmTimer")));
    // The stored counter is not overwritten by one that was never read.
    EXPECT_EQ(Registry::GetTotalWordCount(), 777);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, StartupCharacterFailure,
    ::testing::Values(
        CharacterFailure{"NoEngine", false,
                         QStringLiteral("Microsoft Agent の読み込みに失敗しました") + CrLf + CrLf +
                             QStringLiteral("Microsoft Agent がインストールされているか ") + CrLf +
                             QStringLiteral("確認してください")},
        CharacterFailure{
            "NoCharacterFile", true,
            QStringLiteral("キャラクタファイルの読み込みに失敗しました") + CrLf + CrLf +
                QStringLiteral("キャラクタファイル(dog.acs) がインストールされているか") + CrLf +
                QStringLiteral("確認してください")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, WithoutTheHostTheCharacterEndsUnseen) {
    fakes::FakeRinkle::uninstall();
    Registry::SetCharName(QStringLiteral("Tama"));
    Registry::SetTotalWordCount(1234);

    modMain::Main();

    EXPECT_EQ(boxes,
              QStringList({ErrorTitle + QStringLiteral("|16|") +
                           QStringLiteral("RINKLE がインストールされていません") + CrLf + CrLf +
                           QStringLiteral("RINKLE のインストールを確認してください")}));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(CharObj, nullptr);
    EXPECT_EQ(BridgeObj, nullptr);
    // The character was loaded, never placed or shown, and its counter kept.
    auto* engine = fakes::FakeAgentControl::last();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->character(QStringLiteral("LM2Char"))->history.isEmpty());
    EXPECT_EQ(Registry::GetTotalWordCount(), 1234);
    EXPECT_FALSE(windows::Forms().isLoaded(QStringLiteral("frmTimer")));
}

TEST_F(Startup, ASecondCopyEndsSilentlyBeforeCreatingAnything) {
    windows::CaptionMarker running(QStringLiteral("LM2TimerForm"));
    modMain::Main();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(CharObj, nullptr);
    EXPECT_EQ(BridgeObj, nullptr);
}

TEST_F(Startup, EndProgramReleasesBothThenUnloadsTheOpenWindowsInItsOrder) {
    Registry::SetCharName(QStringLiteral("Tama"));
    Registry::SetTotalWordCount(40);
    rinkle->addSet(QStringLiteral("net"), true);
    modMain::Main();
    ASSERT_NE(CharObj, nullptr);
    CharObj->AddMessageCount(2);

    const QStringList open = {QStringLiteral("frmWhois"),   QStringLiteral("frmConsole"),
                              QStringLiteral("frmDengon"),  QStringLiteral("frmNoticePrefs"),
                              QStringLiteral("frmConnect"), QStringLiteral("frmDbgConsole")};
    coretest::RegisterStubForms(open + QStringList{QStringLiteral("frmAbout")});
    for (const QString& name : open) {
        windows::Forms().load(name);
    }
    StubForm::log().clear();
    QStringList stateAtUnload; // objects released? timer window still loaded?
    StubForm::onUnload() = [&](StubForm*) {
        stateAtUnload << QStringLiteral("%1%2%3")
                             .arg(CharObj ? 'C' : '-')
                             .arg(BridgeObj ? 'B' : '-')
                             .arg(windows::Forms().isLoaded(QStringLiteral("frmTimer")) ? 'T'
                                                                                        : '-');
    };

    modMain::EndProgram();

    EXPECT_EQ(
        StubForm::log(),
        QStringList({QStringLiteral("unload:frmConsole"), QStringLiteral("unload:frmDbgConsole"),
                     QStringLiteral("unload:frmNoticePrefs"), QStringLiteral("unload:frmConnect"),
                     QStringLiteral("unload:frmDengon"), QStringLiteral("unload:frmWhois")}));
    EXPECT_EQ(stateAtUnload, QStringList(6, QStringLiteral("--T")));
    EXPECT_FALSE(windows::Forms().isLoaded(QStringLiteral("frmAbout"))); // not created to unload
    EXPECT_FALSE(windows::Forms().isLoaded(QStringLiteral("frmTimer")));
    EXPECT_FALSE(windows::FindWindowA(QStringLiteral("LM2TimerForm")));
    EXPECT_EQ(CharObj, nullptr);
    EXPECT_EQ(BridgeObj, nullptr);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Registry::GetTotalWordCount(), 42);
}

} // namespace
