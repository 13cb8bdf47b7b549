#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "platform/windows/Forms.h"
#include "settings/Registry.h"
#include "startup/CoreFixture.h"
#include "startup/Global.h"
#include "startup/StubForms.h"

#include <climits>

namespace {

using coretest::StubForm;

class Character : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        coretest::RegisterStubForms({"frmConsole", "frmDbgConsole", "frmNoticePrefs", "frmWhois",
                                     "frmAbout", "frmConnect", "frmDengon"});
    }
    QStringList loaded() const {
        QStringList out;
        for (const QString& l : StubForm::log()) {
            if (l.startsWith(u"load:")) {
                out << l.mid(5);
            }
        }
        return out;
    }
};

TEST_F(Character, BuildsItsHiddenCommandSetInOrder) {
    ASSERT_TRUE(startCharacter());
    agent::AgentCommands& c = ch()->Commands();
    EXPECT_EQ(c.Caption(), QStringLiteral("Tambleエージェント for RINKLE"));
    EXPECT_FALSE(c.Visible());
    EXPECT_FALSE(c.GlobalVoiceCommandsEnabled());
    QStringList rows;
    for (agent::AgentCommand* cmd : c.commands()) {
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(cmd->Name(), cmd->Caption(), cmd->VoiceText())
                    .arg(cmd->Enabled())
                    .arg(cmd->Visible());
    }
    EXPECT_EQ(rows, QStringList({"frmConsole|操作パネル(&P)||1|1", "Connect|接続(&C)||1|1",
                                 "Whois|居場所確認(&W)||1|1", "Dengon|伝言(&D)||0|1",
                                 "DengonCheck|伝言確認(&K)||0|1", "Prefs|通知設定(&S)||1|1",
                                 "Feed|えさをあげる(&F)||1|1", "About|バージョン情報(&A)||1|1",
                                 "Quit|終了(&Q)||1|1"}));
    CharObj->CommadsVisible(true);
    EXPECT_TRUE(c.Visible());
    CharObj->EnableDengon();
    EXPECT_TRUE(c.Command(QStringLiteral("Dengon"))->Enabled());
    EXPECT_TRUE(c.Command(QStringLiteral("DengonCheck"))->Enabled());
}

TEST_F(Character, LoadsTheStoredFileAndOnlyTambleGetsTheFeedingSet) {
    struct {
        const char* file;
        const char* item;
    } cases[] = {{"tamble.acs", "rudi.acs"}, {"Tamble.acs", "null.acs"}, {"dog.acs", "null.acs"}};
    for (const auto& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        auto files = defaultFiles();
        files.insert(file, fakes::defaultAnimations());
        installEngine(files);
        Registry::SetCharFileName(file);
        ASSERT_TRUE(startCharacter()) << c.file;
        EXPECT_EQ(ch()->file(), file);
        CharObj->ShowFeed();
        EXPECT_TRUE(engine()->characters().loadLog.last().startsWith(
            QStringLiteral("Load:LM2Feed:") + QString::fromLatin1(c.item)))
            << c.file;
        delete CharObj;
        CharObj = nullptr;
    }
}

TEST_F(Character, AMissingFileNamesItInTheMessage) {
    Registry::SetCharFileName(QStringLiteral("peedy.acs"));
    ASSERT_FALSE(startCharacter());
    CharObj->ErrorDialog();
    CharObj->ErrorDialog(); // the code is cleared: an empty message
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral(
        "キャラクタファイル(peedy.acs) がインストールされているか\r\n確認してください")));
    EXPECT_EQ(boxes[1], QStringLiteral("Tambleエージェント for RINKLE エラー|16|"));
}

TEST_F(Character, StoresItsCounterWhenUninitialised) {
    Registry::SetTotalWordCount(9);
    ASSERT_TRUE(startCharacter());
    CharObj->AddMessageCount(3);
    CharObj->Uninitialize();
    EXPECT_EQ(Registry::GetTotalWordCount(), 12);
}

TEST_F(Character, GoesHomeBesideTheHostWindowOrToItsFixedPlace) {
    auto& net = rinkle->addSet(QStringLiteral("net"), true);
    net.windowLeft = 640;
    net.windowTop = 100;
    ASSERT_TRUE(startCharacter());
    CharObj->MoveToHomePos(); // no bridge: (0, 0) + 200
    ASSERT_TRUE(startBridge());
    CharObj->MoveToHomePos();
    // Positions beyond the engine's 16-bit range are clamped, not wrapped.
    CharObj->MoveTo(40000, -40000);
    CharObj->MoveTo(INT_MAX, INT_MIN);
    net.windowLeft = 32700;
    CharObj->MoveToHomePos();
    EXPECT_EQ(ch()->history, QStringList({"MoveTo:200,0", "MoveTo:840,100", "MoveTo:32767,-32768",
                                          "MoveTo:32767,-32768", "MoveTo:32767,100"}));

    delete CharObj;
    Registry::SetWindowFollow(false);
    Registry::SetCharPos(12, 34);
    ASSERT_TRUE(startCharacter());
    CharObj->MoveToHomePos();
    EXPECT_EQ(ch()->history, QStringList({"MoveTo:12,34"}));
}

TEST_F(Character, ReportsPlaceAndSize) {
    ASSERT_TRUE(startCharacter());
    ch()->setLeft(-5);
    ch()->setTop(7);
    ch()->width = 90;
    ch()->height = 120;
    float x = 0, y = 0, w = 0, h = 0;
    CharObj->GetPos(x, y);
    CharObj->GetSize(w, h);
    EXPECT_EQ(x, -5.0f);
    EXPECT_EQ(y, 7.0f);
    EXPECT_EQ(w, 90.0f);
    EXPECT_EQ(h, 120.0f);
}

TEST_F(Character, QuittingHidesFirstAndEndsWhenTheNewestHideCompletes) {
    ASSERT_TRUE(startCharacter());
    CharObj->PreQuit();
    CharObj->PreQuit(); // replaces the first hide
    EXPECT_EQ(ch()->history, QStringList({"Hide", "Hide"}));
    ch()->completeNext();
    EXPECT_EQ(ended, 0);
    ch()->completeNext();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(CharObj, nullptr); // EndProgram released the character
}

TEST_F(Character, QuittingWhileAnotherProgramSharesTheCharacterEndsAtOnce) {
    ASSERT_TRUE(startCharacter());
    ch()->otherClients = true;
    auto* c = ch();
    CharObj->PreQuit();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(c->history.isEmpty()); // stays visible
}

TEST_F(Character, MenuCommandsRunTheirActions) {
    rinkle->addSet(QStringLiteral("net"), true).myNick = QStringLiteral("me");
    ASSERT_TRUE(startCharacter());
    ASSERT_TRUE(startBridge());
    rinkle->raiseCTCP(QStringLiteral("net"), QStringLiteral("ca"), QStringLiteral("LM2IAMCA"));
    rinkle->clearCalls();
    auto* e = engine();
    for (const char* name : {"Prefs", "Whois", "frmConsole", "frmDbgConsole", "About", "Connect",
                             "Dengon", "DengonCheck", "Unknown", "quit"}) {
        e->raiseCommand(QStringLiteral("LM2Char"), QString::fromLatin1(name));
    }
    e->raiseCommand(QStringLiteral("LM2Feed"), QStringLiteral("About"));
    EXPECT_EQ(loaded(), QStringList({"frmNoticePrefs", "frmWhois", "frmConsole", "frmDbgConsole",
                                     "frmAbout", "frmConnect", "frmDengon"}));
    for (const QString& name : loaded()) {
        EXPECT_TRUE(windows::Forms().find(name)->isVisible()) << name.toStdString();
    }
    EXPECT_EQ(rinkle->scripts, QStringList({"net|/ctcp \"LM2DENGONCHECK\" ca"}));
    EXPECT_TRUE(ch()->history.isEmpty());

    e->raiseCommand(QStringLiteral("LM2Char"), QStringLiteral("Quit"));
    EXPECT_EQ(ch()->history, QStringList({"Hide"}));
}

TEST_F(Character, ALeftDoubleClickOpensTheControlPanel) {
    ASSERT_TRUE(startCharacter());
    engine()->raiseDblClick(QStringLiteral("LM2Char"), 2);
    engine()->raiseDblClick(QStringLiteral("LM2Feed"), 1);
    EXPECT_TRUE(loaded().isEmpty());
    engine()->raiseDblClick(QStringLiteral("LM2Char"), 1 | 2);
    EXPECT_EQ(loaded(), QStringList({"frmConsole"}));
}

TEST_F(Character, LabelsOfOpenPanelsFollowTheValues) {
    Registry::SetTotalWordCount(70);
    windows::Forms().load(QStringLiteral("frmDbgConsole"));
    ASSERT_TRUE(startCharacter());
    auto label = [](const char* form, const char* name) {
        return windows::Forms()
            .find(QString::fromLatin1(form))
            ->findChild<QLabel*>(QString::fromLatin1(name))
            ->text();
    };
    EXPECT_EQ(label("frmDbgConsole", "HappyMeter"), QStringLiteral("500"));
    EXPECT_EQ(label("frmDbgConsole", "lblWordCount"), QStringLiteral("70"));
    windows::Forms().load(QStringLiteral("frmConsole"));
    CharObj->AddMessageCount(5);
    CharObj->OneJoin();
    EXPECT_EQ(label("frmConsole", "lblWordCount"), QStringLiteral("75"));
    EXPECT_EQ(label("frmDbgConsole", "lblWordCount"), QStringLiteral("75"));
    EXPECT_EQ(label("frmDbgConsole", "HappyMeter"), QStringLiteral("505"));
}

} // namespace
