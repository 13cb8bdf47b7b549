#include "DialogsFixture.h"

#include "settings/Registry.h"

#include <QTest>

using namespace dlgtest;

namespace {

class ConnectTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        rinkle->addSet(QStringLiteral("alpha"), true);
        rinkle->addSet(QStringLiteral("beta"));
        rinkle->addSet(QStringLiteral("gamma net"));
        rinkle->addSet(QStringLiteral("delta"));
    }
    QListWidget* list() { return child<QListWidget>(form(), "lstServer"); }
    static windows::Form* form() { return windows::Forms().find(QStringLiteral("frmConnect")); }
    // The set numbers passed to OpenSetting and ConnectSetting, in call order.
    QStringList connects() const {
        QStringList out;
        for (const auto& c : rinkle->calls) {
            if (c.member == u"OpenSetting" || c.member == u"ConnectSetting") {
                out << c.member + u':' + c.args.value(0).toString();
            }
        }
        return out;
    }
};

TEST_F(ConnectTest, ConnectsEverySelectedSetInListOrderAndRefreshes) {
    startBridge();
    rinkle->connectImmediately = true;
    open("frmConnect");
    ASSERT_EQ(items(list()), (QStringList{"beta", "gamma net", "delta"}));
    list()->item(2)->setSelected(true);
    list()->item(0)->setSelected(true);
    click(form(), "cmdConnect");
    EXPECT_EQ(connects(), (QStringList{"OpenSetting:2", "ConnectSetting:2", "OpenSetting:4",
                                       "ConnectSetting:4"}));
    EXPECT_EQ(items(list()), QStringList{"gamma net"});
    EXPECT_TRUE(loaded("frmConnect"));
}

TEST_F(ConnectTest, DoubleClickConnectsTheEntry) {
    startBridge();
    auto* f = open("frmConnect");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    QListWidgetItem* gamma = list()->item(1);
    const QPoint at = list()->visualItemRect(gamma).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(connects(), (QStringList{"OpenSetting:3", "ConnectSetting:3"}));
    // Not yet connected by the host: the set is still offered.
    EXPECT_EQ(items(list()), (QStringList{"beta", "gamma net", "delta"}));
}

TEST_F(ConnectTest, WithEverySetConnectedTheListIsEmptyAndConnectOnlyRefreshes) {
    for (auto& s : rinkle->sets) {
        s.connected = true;
    }
    startBridge();
    open("frmConnect");
    EXPECT_EQ(list()->count(), 0);
    click(form(), "cmdConnect");
    EXPECT_TRUE(connects().isEmpty());
    rinkle->set(QStringLiteral("delta"))->connected = false;
    click(form(), "cmdConnect");
    EXPECT_EQ(items(list()), QStringList{"delta"});
    click(form(), "cmdClose");
    EXPECT_FALSE(loaded("frmConnect"));
}

TEST_F(ConnectTest, WithoutBridgeTheListIsEmpty) {
    open("frmConnect");
    EXPECT_EQ(list()->count(), 0);
    click(form(), "cmdConnect");
    EXPECT_EQ(list()->count(), 0);
}

class DengonTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        rinkle->addSet(QStringLiteral("net1"), true).myNick = QStringLiteral("me");
        rinkle->addSet(QStringLiteral("net two"), true).myNick = QStringLiteral("me");
        startBridge();
    }
    static windows::Form* form() { return windows::Forms().find(QStringLiteral("frmDengon")); }
    QComboBox* sets() { return child<QComboBox>(form(), "cmbSettingNM"); }
    QComboBox* to() { return child<QComboBox>(form(), "cmbTo"); }
    QLineEdit* contents() { return child<QLineEdit>(form(), "txtContents"); }
};

TEST_F(DengonTest, OffersOneEntryPerChannelAgentAndSendsToTheChosenSetsAgents) {
    announceCA(QStringLiteral("net1"), QStringLiteral("ca1"));
    announceCA(QStringLiteral("net two"), QStringLiteral("ca2"));
    announceCA(QStringLiteral("net1"), QStringLiteral("ca3"));
    rinkle->clearCalls();

    open("frmDengon");
    EXPECT_EQ(items(sets()), (QStringList{"net1", "net two", "net1"}));
    EXPECT_EQ(sets()->currentIndex(), 0);
    EXPECT_EQ(to()->currentText(), QString());
    EXPECT_EQ(contents()->text(), QString());

    to()->setEditText(QStringLiteral("bob"));
    contents()->setText(QStringLiteral("see you at 9"));
    click(form(), "cmdSend");
    const QStringList sent = scriptsStartingWith(QStringLiteral("/ctcp"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith(u"net1|") && sent[0].contains(u"LM2DENGON bob see you at 9") &&
                sent[0].endsWith(u" ca1"))
        << sent[0].toStdString();
    EXPECT_TRUE(sent[1].startsWith(u"net1|") && sent[1].endsWith(u" ca3")) << sent[1].toStdString();
    // The recipient goes to the history and the box empties; the text stays.
    EXPECT_EQ(items(to()).value(0), QStringLiteral("bob"));
    EXPECT_EQ(to()->currentText(), QString());
    EXPECT_EQ(contents()->text(), QStringLiteral("see you at 9"));
    EXPECT_TRUE(loaded("frmDengon"));

    rinkle->clearCalls();
    sets()->setCurrentIndex(1);
    to()->setEditText(QStringLiteral("carol"));
    click(form(), "cmdSend");
    const QStringList second = scriptsStartingWith(QStringLiteral("/ctcp"));
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second[0].startsWith(u"net two|") && second[0].endsWith(u" ca2"));
}

TEST_F(DengonTest, WithoutAgentsTheSetListIsEmptyAndNothingIsSent) {
    open("frmDengon");
    EXPECT_EQ(sets()->count(), 0);
    to()->setEditText(QStringLiteral("bob"));
    click(form(), "cmdSend");
    EXPECT_TRUE(scriptsStartingWith(QStringLiteral("/ctcp")).isEmpty());
    EXPECT_EQ(items(to()).value(0), QStringLiteral("bob"));
}

TEST_F(DengonTest, AgentsAnnouncedWhileOpenAppearAtTheNextOpening) {
    open("frmDengon");
    announceCA(QStringLiteral("net1"), QStringLiteral("ca1"));
    EXPECT_EQ(sets()->count(), 0);
    click(form(), "cmdCancel");
    EXPECT_FALSE(loaded("frmDengon"));
    open("frmDengon");
    EXPECT_EQ(items(sets()), QStringList{"net1"});
}

} // namespace
