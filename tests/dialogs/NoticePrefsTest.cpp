#include "DialogsFixture.h"

#include "notices/frmNoticePrefs.h"
#include "settings/Registry.h"

#include <QCheckBox>
#include <QPlainTextEdit>

using namespace dlgtest;

namespace {

class NoticePrefsTest : public DialogsTest {
public: // the cases' steps use the helpers
    void SetUp() override {
        DialogsTest::SetUp();
        rinkle->addSet(QStringLiteral("net one"), true);
        rinkle->join(QStringLiteral("net one"), QStringLiteral("#a"), {QStringLiteral("@ann")});
        rinkle->join(QStringLiteral("net one"), QStringLiteral("&b"));
        rinkle->join(QStringLiteral("net one"), QStringLiteral("+modeless"));
        rinkle->join(QStringLiteral("net one"), QStringLiteral("#c"));
        rinkle->addSet(QStringLiteral("net2"), true);
        rinkle->join(QStringLiteral("net2"), QStringLiteral("#z"));
        startBridge();
    }

    frmNoticePrefs* form() { return windows::Forms().find<frmNoticePrefs>(); }
    QComboBox* sets() { return child<QComboBox>(form(), "CSetCombo"); }
    QListWidget* channels() { return child<QListWidget>(form(), "JoinedChannelList"); }
    QPlainTextEdit* nicks() { return child<QPlainTextEdit>(form(), "NickText"); }
    QCheckBox* privAll() { return child<QCheckBox>(form(), "chkPrivAll"); }

    QListWidgetItem* channel(const QString& name) {
        const auto found = channels()->findItems(name, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.value(0);
    }
    void mark(const QString& name, bool checked) {
        channel(name)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    QStringList checkedChannels() {
        QStringList out;
        for (int i = 0; i < channels()->count(); ++i) {
            if (channels()->item(i)->checkState() == Qt::Checked) {
                out << channels()->item(i)->text();
            }
        }
        return out;
    }
    void choose(const QString& set) { sets()->setCurrentIndex(sets()->findText(set)); }
    static bool watched(const QString& set, const QString& chan) {
        return NoticeList::IsNoticeTarget(set, chan, QString());
    }
    static QStringList storedChannels() {
        QStringList out;
        for (qint32 i = 0; i < Registry::GetNOFChannelNotice(); ++i) {
            QString set, chan;
            Registry::GetChannelNotice(i, set, chan);
            out << set + u'/' + chan;
        }
        return out;
    }
    static QStringList storedNicks() {
        QStringList out;
        for (qint32 i = 0; i < Registry::GetNOFNickNotice(); ++i) {
            QString nick;
            Registry::GetNickNotice(i, nick);
            out << nick;
        }
        return out;
    }
};

TEST_F(NoticePrefsTest, OpensOnTheActiveSetWithItsWatchedChannelsChecked) {
    NoticeList::AddChannelNotice(QStringLiteral("net2"), QStringLiteral("#z"));
    NoticeList::AddChannelNotice(QStringLiteral("NET ONE"), QStringLiteral("#C"));
    NoticeList::AddNickNotice(QStringLiteral("alice"));
    NoticeList::AddNickNotice(QStringLiteral(" bob"));
    Registry::SetPrivAll(true);
    rinkle->raiseRinkleEvent(QStringLiteral("net2"), QStringLiteral("ACTIVEWINDOW"),
                             {1, 0, 0, 100, 100});
    ASSERT_EQ(BridgeObj->GetActiveServerSet(), QStringLiteral("net2"));

    open("frmNoticePrefs");
    EXPECT_EQ(items(sets()), (QStringList{"net one", "net2"}));
    EXPECT_EQ(sets()->currentText(), QStringLiteral("net2"));
    EXPECT_EQ(items(channels()), QStringList{"#z"});
    EXPECT_EQ(checkedChannels(), QStringList{"#z"});
    EXPECT_EQ(nicks()->toPlainText(), QStringLiteral("alice\n bob\n"));
    EXPECT_TRUE(privAll()->isChecked());

    // Only channels whose names begin with "#" or "&" are offered; a watched
    // entry in another letter case shows checked.
    choose(QStringLiteral("net one"));
    EXPECT_EQ(items(channels()), (QStringList{"#a", "&b", "#c"}));
    EXPECT_EQ(checkedChannels(), QStringList{"#c"});
}

TEST_F(NoticePrefsTest, ShowsTheFirstSetWhenTheActiveOneIsNotAmongThem) {
    rinkle->raiseRinkleEvent(QStringLiteral("elsewhere"), QStringLiteral("ACTIVEWINDOW"),
                             {1, 0, 0, 100, 100});
    open("frmNoticePrefs");
    EXPECT_EQ(sets()->currentText(), QStringLiteral("net one"));
    EXPECT_EQ(items(channels()), (QStringList{"#a", "&b", "#c"}));
    EXPECT_FALSE(privAll()->isChecked());
}

TEST_F(NoticePrefsTest, PendingChannelChanges) {
    struct Case {
        const char* name;
        std::function<void(NoticePrefsTest&)> steps;
        QStringList watchedAfter; // of #a, &b, #c on "net one"
    };
    const std::vector<Case> cases = {
        {"checked then OK is watched",
         [](NoticePrefsTest& t) {
             t.mark(QStringLiteral("#a"), true);
             click(t.form(), "cmdOK");
         },
         {"#a"}},
        {"a switch of server set drops the change",
         [](NoticePrefsTest& t) {
             t.mark(QStringLiteral("#a"), true);
             t.choose(QStringLiteral("net2"));
             t.choose(QStringLiteral("net one"));
             click(t.form(), "cmdOK");
         },
         {}},
        {"checked then unchecked watches nothing",
         [](NoticePrefsTest& t) {
             t.mark(QStringLiteral("#a"), true);
             t.mark(QStringLiteral("&b"), true);
             t.mark(QStringLiteral("#a"), false);
             click(t.form(), "cmdOK");
         },
         {"&b"}},
        {"cancel after apply keeps what was applied",
         [](NoticePrefsTest& t) {
             t.mark(QStringLiteral("#a"), true);
             click(t.form(), "cmdApply");
             EXPECT_TRUE(loaded("frmNoticePrefs"));
             EXPECT_TRUE(t.form()->pendingChanges().isEmpty());
             t.mark(QStringLiteral("#c"), true);
             click(t.form(), "cmdCancel");
         },
         {"#a"}},
        {"cancel stores nothing",
         [](NoticePrefsTest& t) {
             t.mark(QStringLiteral("#c"), true);
             click(t.form(), "cmdCancel");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry::SetNOFChannelNotice(0);
        NoticeList::InitNoticeLists();
        open("frmNoticePrefs");
        c.steps(*this);
        EXPECT_FALSE(loaded("frmNoticePrefs"));
        QStringList now;
        QStringList stored;
        for (const QString& ch :
             {QStringLiteral("#a"), QStringLiteral("&b"), QStringLiteral("#c")}) {
            if (watched(QStringLiteral("net one"), ch)) {
                now << ch;
                stored << QStringLiteral("net one/") + ch;
            }
        }
        EXPECT_EQ(now, c.watchedAfter);
        EXPECT_EQ(storedChannels(), stored);
        flushDeletes();
    }
}

TEST_F(NoticePrefsTest, UncheckingAWatchedChannelEndsItsWatchAndANotJoinedOneStaysWatched) {
    NoticeList::AddChannelNotice(QStringLiteral("net one"), QStringLiteral("#a"));
    NoticeList::AddChannelNotice(QStringLiteral("net one"), QStringLiteral("#gone"));
    open("frmNoticePrefs");
    EXPECT_EQ(checkedChannels(), QStringList{"#a"});
    mark(QStringLiteral("#a"), false);
    click(form(), "cmdOK");
    EXPECT_FALSE(watched(QStringLiteral("net one"), QStringLiteral("#a")));
    EXPECT_TRUE(watched(QStringLiteral("net one"), QStringLiteral("#gone")));
    EXPECT_EQ(storedChannels(), QStringList{"net one/#gone"});
}

TEST_F(NoticePrefsTest, NicknamesAreTakenLineByLineAndPrivAllIsStored) {
    NoticeList::AddNickNotice(QStringLiteral("old"));
    open("frmNoticePrefs");
    nicks()->setPlainText(QStringLiteral("alice\n\n bob\nAlice\ncarol\n"));
    privAll()->setChecked(true);
    click(form(), "cmdApply");
    // Blank lines add nothing, a leading space stays, letter-case twins collapse.
    EXPECT_EQ(storedNicks(), (QStringList{"alice", " bob", "carol"}));
    EXPECT_EQ(NoticeList::GetNoticeNickText(), QStringLiteral("alice\r\n bob\r\ncarol\r\n"));
    EXPECT_TRUE(Registry::GetPrivAll());

    nicks()->clear();
    privAll()->setChecked(false);
    click(form(), "cmdOK");
    EXPECT_EQ(storedNicks(), QStringList{});
    EXPECT_FALSE(Registry::GetPrivAll());
}

TEST_F(NoticePrefsTest, CancelDropsEditsOfNicknamesAndPrivAll) {
    NoticeList::AddNickNotice(QStringLiteral("alice"));
    open("frmNoticePrefs");
    nicks()->setPlainText(QStringLiteral("mallory"));
    privAll()->setChecked(true);
    click(form(), "cmdCancel");
    EXPECT_EQ(NoticeList::GetNoticeNickText(), QStringLiteral("alice\r\n"));
    EXPECT_EQ(Registry::GetNOFNickNotice(), 0);
    EXPECT_FALSE(Registry::GetPrivAll());
}

TEST_F(NoticePrefsTest, OpeningAgainOnlyBringsTheOpenDialogForward) {
    open("frmNoticePrefs");
    mark(QStringLiteral("#a"), true);
    nicks()->setPlainText(QStringLiteral("typed"));
    windows::Form* again = open("frmNoticePrefs");
    EXPECT_EQ(again, form());
    EXPECT_EQ(checkedChannels(), QStringList{"#a"});
    EXPECT_EQ(nicks()->toPlainText(), QStringLiteral("typed"));
    EXPECT_EQ(form()->pendingChanges().size(), 1);
}

class NoticePrefsWithoutBridgeTest : public DialogsTest {};

TEST_F(NoticePrefsWithoutBridgeTest, OpensEmptyAndStillStoresNicknames) {
    auto* form = open("frmNoticePrefs");
    EXPECT_EQ(child<QComboBox>(form, "CSetCombo")->count(), 0);
    EXPECT_EQ(child<QListWidget>(form, "JoinedChannelList")->count(), 0);
    child<QPlainTextEdit>(form, "NickText")->setPlainText(QStringLiteral("dave"));
    click(form, "cmdOK");
    EXPECT_EQ(Registry::GetNOFNickNotice(), 1);
}

} // namespace
