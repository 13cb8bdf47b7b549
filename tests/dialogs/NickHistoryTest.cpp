#include "DialogsFixture.h"

#include "dialogs/NickHistory.h"
#include "settings/Registry.h"

using namespace dlgtest;

namespace {

TEST(NickHistoryText, CutAtEverySpaceAndJoinedBack) {
    struct Case {
        QString stored;
        QStringList items;
    };
    const std::vector<Case> cases = {
        {"", {""}},
        {"alice", {"alice"}},
        {"alice bob", {"alice", "bob"}},
        {"alice ", {"alice", ""}},
        {"a  b", {"a", "", "b"}},
        {" ", {"", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NickHistory::Parse(c.stored), c.items) << c.stored.toStdString();
        EXPECT_EQ(NickHistory::Join(c.items), c.stored) << c.stored.toStdString();
    }
    EXPECT_EQ(NickHistory::Join({}), QString());
}

// The lookup dialog and the leave-a-message dialog keep the same history in
// the same way; every case runs on both.
struct HistoryDialog {
    const char* form;
    const char* combo;
    const char* add;   // the button that adds the typed nickname
    const char* close; // the button that closes the dialog
};

class SharedHistoryTest : public DialogsTest, public ::testing::WithParamInterface<HistoryDialog> {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        rinkle->addSet(QStringLiteral("net"), true);
        startBridge();
    }
    windows::Form* openIt() { return open(GetParam().form); }
    windows::Form* form() { return windows::Forms().find(QLatin1String(GetParam().form)); }
    QComboBox* combo() { return child<QComboBox>(form(), GetParam().combo); }
    void add(const QString& nick) {
        combo()->setEditText(nick);
        click(form(), GetParam().add);
        EXPECT_EQ(combo()->currentText(), QString());
    }
    void closeIt() {
        click(form(), GetParam().close);
        ASSERT_FALSE(loaded(GetParam().form));
        flushDeletes();
    }
    static QStringList names(int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i) {
            out << QStringLiteral("n%1").arg(i);
        }
        return out;
    }
};

TEST_P(SharedHistoryTest, AnEmptyHistoryIsOneEmptyItemThatComesBack) {
    openIt();
    EXPECT_EQ(items(combo()), QStringList{""});
    EXPECT_EQ(combo()->currentText(), QString());
    closeIt();
    EXPECT_EQ(Registry::GetWhoisHistory(), QString());

    openIt();
    add(QStringLiteral("bob"));
    EXPECT_EQ(items(combo()), (QStringList{"bob", ""}));
    closeIt();
    EXPECT_EQ(Registry::GetWhoisHistory(), QStringLiteral("bob "));
    openIt();
    EXPECT_EQ(items(combo()), (QStringList{"bob", ""}));
}

TEST_P(SharedHistoryTest, TwentyNewestFirstWithExactCaseDuplicates) {
    Registry::SetWhoisHistory(NickHistory::Join(names(1, 20)));
    openIt();
    ASSERT_EQ(items(combo()), names(1, 20));

    add(QStringLiteral("n5")); // already there: the order stays
    EXPECT_EQ(items(combo()), names(1, 20));
    add(QStringLiteral("N5")); // another entry: on top, the bottom one drops out
    EXPECT_EQ(items(combo()), QStringList{"N5"} + names(1, 19));
    add(QStringLiteral("new"));
    EXPECT_EQ(combo()->count(), NickHistory::MaxEntries);
    closeIt();
    EXPECT_EQ(Registry::GetWhoisHistory(),
              NickHistory::Join(QStringList{"new", "N5"} + names(1, 18)));
}

TEST_P(SharedHistoryTest, ClearingEmptiesTheListAndIsStoredOnClose) {
    Registry::SetWhoisHistory(QStringLiteral("alice bob"));
    openIt();
    EXPECT_EQ(items(combo()), (QStringList{"alice", "bob"}));
    click(form(), "cmdClearHistory");
    EXPECT_EQ(combo()->count(), 0);
    EXPECT_EQ(Registry::GetWhoisHistory(), QStringLiteral("alice bob"));
    closeIt();
    EXPECT_EQ(Registry::GetWhoisHistory(), QString());
}

TEST_P(SharedHistoryTest, AStoredHistoryIsStoredBackUnchanged) {
    Registry::SetWhoisHistory(QStringLiteral("alice  bob"));
    openIt();
    EXPECT_EQ(items(combo()), (QStringList{"alice", "", "bob"}));
    closeIt();
    EXPECT_EQ(Registry::GetWhoisHistory(), QStringLiteral("alice  bob"));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, SharedHistoryTest,
    ::testing::Values(HistoryDialog{"frmWhois", "cmbNick", "cmdOK", "cmdClose"},
                      HistoryDialog{"frmDengon", "cmbTo", "cmdSend", "cmdCancel"}),
    [](const auto& info) { return std::string(info.param.form); });

TEST_F(DialogsTest, TheDialogClosedLastDecidesTheStoredHistory) {
    rinkle->addSet(QStringLiteral("net"), true);
    startBridge();
    Registry::SetWhoisHistory(QStringLiteral("old"));
    for (const bool whoisLast : {true, false}) {
        SCOPED_TRACE(whoisLast ? "lookup dialog closed last" : "message dialog closed last");
        auto* whois = open("frmWhois");
        auto* dengon = open("frmDengon");
        child<QComboBox>(whois, "cmbNick")->setEditText(QStringLiteral("looked"));
        click(whois, "cmdOK");
        child<QComboBox>(dengon, "cmbTo")->setEditText(QStringLiteral("told"));
        click(dengon, "cmdSend");
        if (whoisLast) {
            click(dengon, "cmdCancel");
            click(whois, "cmdClose");
        } else {
            click(whois, "cmdClose");
            click(dengon, "cmdCancel");
        }
        EXPECT_EQ(Registry::GetWhoisHistory(),
                  whoisLast ? QStringLiteral("looked old") : QStringLiteral("told old"));
        Registry::SetWhoisHistory(QStringLiteral("old"));
        flushDeletes();
    }
}

TEST_F(DialogsTest, AtTheEndOfTheProgramTheLookupDialogsHistoryIsStored) {
    rinkle->addSet(QStringLiteral("net"), true);
    startBridge();
    auto* whois = open("frmWhois");
    auto* dengon = open("frmDengon");
    child<QComboBox>(whois, "cmbNick")->setEditText(QStringLiteral("looked"));
    click(whois, "cmdOK");
    child<QComboBox>(dengon, "cmbTo")->setEditText(QStringLiteral("told"));
    click(dengon, "cmdSend");
    modMain::EndProgram();
    ASSERT_TRUE(programEnded);
    EXPECT_EQ(Registry::GetWhoisHistory(), QStringLiteral("looked "));
    for (const char* form : {"frmWhois", "frmWhoisResult", "frmDengon"}) {
        EXPECT_FALSE(loaded(form)) << form;
    }
}

} // namespace
