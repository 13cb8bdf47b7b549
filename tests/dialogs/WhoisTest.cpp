#include "DialogsFixture.h"

#include "dialogs/frmWhoisResult.h"
#include "platform/windows/Metrics.h"
#include "settings/Registry.h"

#include <QTest>

using namespace dlgtest;

namespace {

class WhoisTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        rinkle->addSet(QStringLiteral("off"));
        rinkle->addSet(QStringLiteral("net1"), true).myNick = QStringLiteral("me");
        rinkle->addSet(QStringLiteral("net2"), true).myNick = QStringLiteral("me");
    }
    static windows::Form* form() { return windows::Forms().find(QStringLiteral("frmWhois")); }
    static windows::Form* result() {
        return windows::Forms().find(QStringLiteral("frmWhoisResult"));
    }
    QComboBox* servers() { return child<QComboBox>(form(), "cmbServer"); }
    QComboBox* nick() { return child<QComboBox>(form(), "cmbNick"); }
    QListWidget* resultList() { return child<QListWidget>(result(), "lstWhoisChannel"); }
    QAbstractButton* join() { return child<QAbstractButton>(result(), "cmdJoin"); }
    QString resultLine() { return child<QLabel>(result(), "lblWhoisNick")->text(); }

    void activate(const QString& set) {
        rinkle->raiseRinkleEvent(set, QStringLiteral("ACTIVEWINDOW"), {1, 0, 0, 10, 10});
    }
    QStringList whoisLines() { return scriptsStartingWith(QStringLiteral("/whois")); }
    // The host's replies to a lookup of someone online on the given channels.
    void answerOnline(const QString& who, const QString& channels) {
        rinkle->raiseNumeric(QStringLiteral("net1"), 311,
                             QStringLiteral("me %1 user host * :Real Name").arg(who));
        if (!channels.isEmpty()) {
            rinkle->raiseNumeric(QStringLiteral("net1"), 319,
                                 QStringLiteral("me %1 :%2").arg(who, channels));
        }
        rinkle->raiseNumeric(QStringLiteral("net1"), 318,
                             QStringLiteral("me %1 :End of WHOIS list").arg(who));
    }
    void select(const QString& entry) {
        const auto found = resultList()->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        resultList()->setCurrentItem(found.first());
    }
};

TEST_F(WhoisTest, OffersTheConnectedSetsWithTheActiveOneChosen) {
    startBridge();
    activate(QStringLiteral("net2"));
    open("frmWhois");
    EXPECT_EQ(items(servers()), (QStringList{"net1", "net2"}));
    EXPECT_EQ(servers()->currentText(), QStringLiteral("net2"));
    EXPECT_FALSE(result()->isVisible()) << "the result window is loaded hidden";
    // Its top-left corner lies at the centre of the lookup dialog (placed while
    // the dialog was not shown yet, so up to the window frame's few pixels).
    const QPointF centre(form()->LeftTwips() + form()->WidthTwips() / 2,
                         form()->TopTwips() + form()->HeightTwips() / 2);
    EXPECT_NEAR(result()->LeftTwips(), centre.x(), 3 * windows::TwipsPerPixelX());
    EXPECT_NEAR(result()->TopTwips(), centre.y(), 3 * windows::TwipsPerPixelY());
}

TEST_F(WhoisTest, AnUnconnectedActiveSetLeavesTheChoiceToTheUser) {
    startBridge();
    activate(QStringLiteral("off"));
    open("frmWhois");
    EXPECT_EQ(servers()->currentIndex(), -1);
    nick()->setEditText(QStringLiteral("alice"));
    click(form(), "cmdOK");
    EXPECT_TRUE(whoisLines().isEmpty());
    EXPECT_EQ(nick()->currentText(), QStringLiteral("alice")) << "an ignored lookup keeps the text";
    servers()->setCurrentIndex(0);
    click(form(), "cmdOK");
    EXPECT_EQ(whoisLines(), QStringList{"net1|/whois alice\r\n"});
}

TEST_F(WhoisTest, TheActiveSetIsChosenOnlyWhenItsNameIsTheSameExactly) {
    startBridge();
    activate(QStringLiteral("NET2"));
    open("frmWhois");
    EXPECT_EQ(items(servers()), (QStringList{"net1", "net2"}));
    EXPECT_EQ(servers()->currentIndex(), -1);
}

TEST_F(WhoisTest, EnterInTheNicknameBoxLooksUpAsTheButtonDoes) {
    startBridge();
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "button");
        rinkle->clearCalls();
        auto* f = open("frmWhois");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        nick()->setEditText(QStringLiteral("Bob"));
        if (byEnter) {
            nick()->setFocus();
            QTest::keyClick(nick()->lineEdit(), Qt::Key_Return);
        } else {
            click(f, "cmdOK");
        }
        EXPECT_EQ(whoisLines(), QStringList{"net1|/whois Bob\r\n"});
        EXPECT_EQ(items(nick()), (QStringList{"Bob", ""}));
        EXPECT_EQ(nick()->currentText(), QString());
        EXPECT_TRUE(loaded("frmWhois"));
        click(f, "cmdClose");
        flushDeletes();
        Registry::SetWhoisHistory(QString());
    }
}

TEST_F(WhoisTest, AnEmptyNicknameIsIgnored) {
    startBridge();
    open("frmWhois");
    click(form(), "cmdOK");
    EXPECT_TRUE(whoisLines().isEmpty());
    EXPECT_EQ(items(nick()), QStringList{""});
}

TEST_F(WhoisTest, AnOnlineAnswerListsTheNicknameAndItsChannels) {
    startBridge();
    startCharacter();
    open("frmWhois");
    nick()->setEditText(QStringLiteral("alice"));
    click(form(), "cmdOK");
    answerOnline(QStringLiteral("alice"), QStringLiteral("@#ops +#voiced &local %half "));

    ASSERT_NE(result(), nullptr);
    EXPECT_TRUE(result()->isVisible());
    EXPECT_EQ(result()->windowTitle(), QStringLiteral("aliceさんの居場所"));
    EXPECT_EQ(resultLine(), QStringLiteral("aliceさんの居場所"));
    EXPECT_TRUE(resultList()->isVisible());
    // Only the operator mark is taken off.
    EXPECT_EQ(items(resultList()), (QStringList{"alice", "#ops", "+#voiced", "&local", "%half"}));
    EXPECT_FALSE(join()->isEnabled());

    const struct {
        const char* entry;
        const char* caption;
    } captions[] = {{"#ops", "参加"},
                    {"alice", "1対1会話"},
                    {"&local", "1対1会話"},
                    {"%half", "1対1会話"},
                    {"+#voiced", "1対1会話"}};
    for (const auto& c : captions) {
        select(QString::fromUtf8(c.entry));
        EXPECT_EQ(join()->text(), QString::fromUtf8(c.caption)) << c.entry;
        EXPECT_TRUE(join()->isEnabled());
    }

    // Joining goes through the character, then the window hides but stays loaded.
    select(QStringLiteral("&local"));
    character->history.clear();
    click(result(), "cmdJoin");
    EXPECT_FALSE(result()->isVisible());
    EXPECT_NE(result(), nullptr);
    EXPECT_TRUE(character->history.contains(QStringLiteral("Play:DoMagic2")));
    EXPECT_TRUE(character->history.contains(QStringLiteral("Speak:&localに参加しました")))
        << character->history.join(u',').toStdString();
    // The join itself follows the end of the magic.
    character->completeAll();
    ASSERT_EQ(rinkle->callsOf(QStringLiteral("JoinSetting")).size(), 1);
    EXPECT_EQ(rinkle->callsOf(QStringLiteral("JoinSetting"))[0].args,
              (QVariantList{2, QStringLiteral("&local")}));
}

TEST_F(WhoisTest, ANewResultReplacesTheOldOneAndDisablesJoinAgain) {
    startBridge();
    open("frmWhois");
    auto* r = windows::Forms().find<frmWhoisResult>();
    ASSERT_NE(r, nullptr);
    r->ResultsForm(QStringLiteral("net1"), QStringLiteral("alice"), QString(), true, true);
    windows::Forms().open<frmWhoisResult>();
    EXPECT_EQ(items(resultList()), QStringList{"alice"});
    select(QStringLiteral("alice"));
    ASSERT_TRUE(join()->isEnabled());

    const struct {
        bool isAlive;
        bool wasAlive;
        const char* line;
    } cases[] = {{false, true, "bobさんはいまはいません"}, {false, false, "bobさんはいません"}};
    for (const auto& c : cases) {
        r->ResultsForm(QStringLiteral("net1"), QStringLiteral("bob"), QStringLiteral("#x"),
                       c.isAlive, c.wasAlive);
        EXPECT_EQ(r->windowTitle(), QStringLiteral("bobさんの居場所"));
        EXPECT_EQ(resultLine(), QString::fromUtf8(c.line));
        EXPECT_FALSE(resultList()->isVisible());
        EXPECT_EQ(resultList()->count(), 0);
        EXPECT_FALSE(join()->isEnabled());
    }
}

TEST_F(WhoisTest, TheResultWindowKeepsItsSizeForLongerLines) {
    startBridge();
    open("frmWhois");
    auto* r = windows::Forms().find<frmWhoisResult>();
    ASSERT_NE(r, nullptr);
    r->ResultsForm(QStringLiteral("net1"), QStringLiteral("al"), QString(), true, true);
    windows::Forms().open<frmWhoisResult>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    const QSize size = r->size();

    // A nickname as long as networks allow, online and not.
    const QString longNick = QStringLiteral("a_rather_long_nickname_30chars");
    for (const bool isAlive : {true, false}) {
        SCOPED_TRACE(isAlive);
        r->ResultsForm(QStringLiteral("net1"), longNick, QStringLiteral("#x"), isAlive, true);
        QCoreApplication::sendPostedEvents(); // the layout settles
        EXPECT_EQ(r->size(), size);
        EXPECT_TRUE(resultLine().startsWith(longNick));
    }
}

TEST_F(WhoisTest, DoubleClickJoinsAndWithoutCharacterOnlyHides) {
    startBridge();
    open("frmWhois");
    auto* r = windows::Forms().find<frmWhoisResult>();
    r->ResultsForm(QStringLiteral("net2"), QStringLiteral("alice"), QStringLiteral("#a"), true);
    windows::Forms().open<frmWhoisResult>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    const QPoint at = resultList()->visualItemRect(resultList()->item(1)).center();
    QTest::mouseClick(resultList()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(join()->text(), QStringLiteral("参加"));
    QTest::mouseDClick(resultList()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(r->isVisible());
    EXPECT_TRUE(rinkle->callsOf(QStringLiteral("JoinSetting")).isEmpty());
}

TEST_F(WhoisTest, ClosingTheResultWindowHidesItAndClosingTheLookupUnloadsIt) {
    startBridge();
    open("frmWhois");
    windows::Forms().open<frmWhoisResult>();
    result()->close();
    EXPECT_FALSE(result()->isVisible());
    ASSERT_NE(result(), nullptr);
    click(form(), "cmdClose");
    EXPECT_FALSE(loaded("frmWhois"));
    EXPECT_FALSE(loaded("frmWhoisResult"));
}

TEST_F(WhoisTest, AnAnswerAfterTheLookupDialogClosedStillShowsTheResult) {
    startBridge();
    startCharacter();
    activate(QStringLiteral("net2"));
    Registry::SetWhoisHistory(QStringLiteral("carol"));
    open("frmWhois");
    nick()->setEditText(QStringLiteral("alice"));
    click(form(), "cmdOK");
    click(form(), "cmdClose");
    flushDeletes();
    ASSERT_FALSE(loaded("frmWhois"));

    answerOnline(QStringLiteral("alice"), QStringLiteral("#a"));
    // The lookup dialog is loaded again, hidden, with the active set chosen.
    ASSERT_TRUE(loaded("frmWhois"));
    EXPECT_FALSE(form()->isVisible());
    EXPECT_EQ(servers()->currentText(), QStringLiteral("net2"));
    EXPECT_EQ(items(nick()), (QStringList{"alice", "carol"}));
    ASSERT_TRUE(loaded("frmWhoisResult"));
    EXPECT_TRUE(result()->isVisible());
    EXPECT_EQ(items(resultList()), (QStringList{"alice", "#a"}));
    // The character announced it as well.
    EXPECT_TRUE(character->history.contains(QStringLiteral("Speak:alice さんはここにいます")))
        << character->history.join(u',').toStdString();

    // Its server set is the one the reloaded dialog chose.
    select(QStringLiteral("#a"));
    click(result(), "cmdJoin");
    character->completeAll();
    ASSERT_EQ(rinkle->callsOf(QStringLiteral("JoinSetting")).size(), 1);
    EXPECT_EQ(rinkle->callsOf(QStringLiteral("JoinSetting"))[0].args.value(0), 3);
}

} // namespace
