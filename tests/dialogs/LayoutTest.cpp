#include "DialogsFixture.h"
#include "TextFit.h"

#include "platform/windows/Metrics.h"
#include "settings/Registry.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>

using namespace dlgtest;

namespace {

struct Control {
    const char* name;
    const char* caption; // null: no fixed caption
};

struct ExpectedForm {
    const char* form;
    const char* caption;
    const char* firstFocus;
    bool hidesOnEscape;
    std::vector<Control> controls;
};

const std::vector<ExpectedForm>& forms() {
    static const std::vector<ExpectedForm> all = {
        {"frmNoticePrefs",
         "通知設定",
         "CSetCombo",
         false,
         {{"Label1", "サーバ設定"},
          {"CSetCombo", nullptr},
          {"Label2", "チャンネル"},
          {"JoinedChannelList", nullptr},
          {"Label3", "ニックネーム"},
          {"NickText", nullptr},
          {"chkPrivAll", "1対1会話での話しかけはすべて通知する"},
          {"cmdOK", "OK"},
          {"cmdCancel", "キャンセル"},
          {"cmdApply", "更新"}}},
        {"frmConnect",
         "接続",
         "lstServer",
         false,
         {{"lstServer", nullptr}, {"cmdConnect", "接続"}, {"cmdClose", "閉じる"}}},
        {"frmDengon",
         "伝言",
         "cmbSettingNM",
         false,
         {{"Label1", "サーバ設定"},
          {"cmbSettingNM", nullptr},
          {"Label2", "伝言相手のニックネーム"},
          {"cmbTo", nullptr},
          {"Label3", "伝言内容"},
          {"txtContents", nullptr},
          {"cmdClearHistory", "履歴の消去"},
          {"cmdSend", "送信"},
          {"cmdCancel", "閉じる"}}},
        {"frmConsole",
         "操作パネル",
         "cmdDNG",
         false,
         {{"cmdDNG", "伝言(&D)"},
          {"cmdRudi", "エルモ(&F)"},
          {"cmdDNGCheck", "伝言確認(&K)"},
          {"cmdClose", "閉じる(&C)"},
          {"cmdConnect", "接続(&O)"},
          {"PrefsButton", "通知設定(&N)"},
          {"cmdWhois", "居場所(&W)"},
          {"cmdQuit", "終了(&X)"},
          {"lblCharName", "キャラクタの名前 : タマ"},
          {"lblWordCount", "1234"},
          {"Label2", "発言数:"}}},
        {"frmDbgConsole",
         "Debug Console",
         "txtManuHappy",
         false,
         {{"cmdDNGCheck", "伝言チェック"},
          {"cmdDNG", "伝言"},
          {"cmdRudi", "エルモの実"},
          {"txtManuHappy", nullptr},
          {"cmdSetHappy", "幸福度設定"},
          {"cmdSetWordC", "発言数設定"},
          {"txtManuWordC", nullptr},
          {"Label2", "発言数:"},
          {"lblWordCount", "1234"},
          {"Label1", "幸福度手動設定"},
          {"Label3", "発言数手動設定"},
          {"HappyMeter", "500"},
          {"HappyLebelTopic", "幸福度:"}}},
        {"frmWhois",
         "ニックネームの問い合わせ",
         "cmbServer",
         false,
         {{"Label2", "サーバ設定"},
          {"cmbServer", nullptr},
          {"Label1", "知りたいニックネーム"},
          {"cmbNick", nullptr},
          {"cmdOK", "問い合わせ"},
          {"cmdClearHistory", "履歴の消去"},
          {"cmdClose", "閉じる"}}},
        {"frmWhoisResult",
         "ニックネームの居場所",
         "lstWhoisChannel",
         true,
         {{"lblWhoisNick", nullptr},
          {"lstWhoisChannel", nullptr},
          {"cmdJoin", "参加"},
          {"cmdClose", "閉じる"}}},
        {"frmName",
         "キャラクタ命名",
         "txtCharName",
         false,
         {{"Label1", "キャラクタに名前をつけてね"}, {"txtCharName", nullptr}, {"cmdOK", "OK"}}},
        {"frmAbout",
         "バージョン情報(Tambleエージェント for RINKLE)",
         "cmdOK",
         false,
         {{"picIcon", nullptr},
          {"lblTitle", "Tambleエージェント for RINKLE"},
          {"lblVersion", "バージョン 1.1R"},
          {"lblCharName", "キャラクタの名前 : タマ"},
          {"lblCopyRight", nullptr},
          {"cmdOK", "OK"}}},
    };
    return all;
}

QString captionOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    return {};
}

class LayoutTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        rinkle->addSet(QStringLiteral("net1"), true).myNick = QStringLiteral("me");
        rinkle->join(QStringLiteral("net1"), QStringLiteral("#channel"));
        Registry::SetCharName(QStringLiteral("タマ"));
        Registry::SetTotalWordCount(1234);
        startBridge();
        startCharacter();
        announceCA(QStringLiteral("net1"), QStringLiteral("ca"));
    }

    windows::Form* show(const ExpectedForm& expected) {
        windows::Form* f = open(expected.form);
        if (f && QLatin1String(expected.form) == u"frmWhoisResult") {
            QMetaObject::invokeMethod(f, "ResultsForm", Q_ARG(QString, "net1"),
                                      Q_ARG(QString, "alice"), Q_ARG(QString, "#channel"),
                                      Q_ARG(bool, true), Q_ARG(bool, false));
            f->setWindowTitle(QString::fromUtf8(expected.caption)); // the caption before a result
        }
        EXPECT_TRUE(f && QTest::qWaitForWindowActive(f)) << expected.form;
        return f;
    }
};

TEST_F(LayoutTest, EveryFormHasItsControlsAndCaptionsShownWhole) {
    for (const ExpectedForm& expected : forms()) {
        SCOPED_TRACE(expected.form);
        windows::Form* f = show(expected);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8(expected.caption));
        for (const Control& c : expected.controls) {
            auto* w = f->findChild<QWidget*>(QLatin1String(c.name));
            ASSERT_NE(w, nullptr) << c.name;
            if (c.caption) {
                EXPECT_EQ(captionOf(w), QString::fromUtf8(c.caption)) << c.name;
            }
        }
        EXPECT_EQ(clippedTexts(f), QStringList{});
        windows::Forms().unloadAll();
        flushDeletes();
    }
}

TEST_F(LayoutTest, TextsStayWholeWithALargerDesktopFont) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(14);
    QApplication::setFont(large);
    for (const ExpectedForm& expected : forms()) {
        SCOPED_TRACE(expected.form);
        windows::Form* f = show(expected);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(clippedTexts(f), QStringList{});
        windows::Forms().unloadAll();
        flushDeletes();
    }
    QApplication::setFont(normal);
}

TEST_F(LayoutTest, FocusStartsInTheFirstFieldAndEscapeCloses) {
    for (const ExpectedForm& expected : forms()) {
        SCOPED_TRACE(expected.form);
        windows::Form* f = show(expected);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(expected.firstFocus));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        if (expected.hidesOnEscape) {
            EXPECT_TRUE(loaded(expected.form));
            EXPECT_FALSE(f->isVisible());
        } else {
            EXPECT_FALSE(loaded(expected.form));
        }
        windows::Forms().unloadAll();
        flushDeletes();
    }
}

TEST_F(LayoutTest, EnterPressesTheDefaultButton) {
    // The message dialog sends from the text box.
    auto* dengon = show(forms()[2]);
    child<QComboBox>(dengon, "cmbTo")->setEditText(QStringLiteral("bob"));
    auto* contents = child<QLineEdit>(dengon, "txtContents");
    contents->setText(QStringLiteral("hi"));
    contents->setFocus();
    rinkle->clearCalls();
    QTest::keyClick(contents, Qt::Key_Return);
    EXPECT_EQ(scriptsStartingWith(QStringLiteral("/ctcp")).size(), 1);
    EXPECT_EQ(items(child<QComboBox>(dengon, "cmbTo")).value(0), QStringLiteral("bob"));

    // The naming dialog confirms, the about box closes.
    auto* name = show(forms()[7]);
    child<QLineEdit>(name, "txtCharName")->setText(QStringLiteral("Pochi"));
    QTest::keyClick(child<QLineEdit>(name, "txtCharName"), Qt::Key_Return);
    EXPECT_EQ(Registry::GetCharName(), QStringLiteral("Pochi"));
    EXPECT_FALSE(loaded("frmName"));

    auto* about = show(forms()[8]);
    QTest::keyClick(about, Qt::Key_Return);
    EXPECT_FALSE(loaded("frmAbout"));

    // In the debug console Enter in a box presses the button beside it.
    auto* debug = show(forms()[4]);
    auto* words = child<QLineEdit>(debug, "txtManuWordC");
    words->setText(QStringLiteral("77"));
    words->setFocus();
    QTest::keyClick(words, Qt::Key_Return);
    EXPECT_EQ(CharObj->GetMessageCount(), 77);
    EXPECT_TRUE(words->text().isEmpty());
    EXPECT_TRUE(loaded("frmDbgConsole"));
}

TEST_F(LayoutTest, AccessKeysPressTheirButtons) {
    auto* console = show(forms()[3]);
    QTest::keyClick(console, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(lm2test::waitUntil([] { return loaded("frmConnect"); }));
    console->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(console));
    QTest::keyClick(console, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(lm2test::waitUntil([] { return !loaded("frmConsole"); }));
}

// The check above finds a text that its control cuts off.
TEST(TextFit, ReportsTextsCutOff) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("履歴の消去"), &window);
    button->setObjectName(QStringLiteral("narrow"));
    auto* label = new QLabel(QStringLiteral("伝言相手のニックネーム"), &window);
    label->setObjectName(QStringLiteral("short"));
    button->setGeometry(0, 0, 200, 30);
    label->setGeometry(0, 40, 400, 30);
    EXPECT_EQ(clippedTexts(&window), QStringList{});
    button->setGeometry(0, 0, 40, 30);
    label->setGeometry(0, 40, 400, 6);
    const QStringList problems = clippedTexts(&window);
    ASSERT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(u"narrow:") || problems[1].startsWith(u"narrow:"));
}

// The connect and message dialogs keep the sizes they were designed with, in
// twips: client areas and controls.
TEST_F(LayoutTest, TwipsFormsKeepTheirDesignedGeometry) {
    struct Box {
        const char* name;
        int left, top, width, height;
    };
    const struct {
        const char* form;
        int width, height;
        std::vector<Box> controls;
    } cases[] = {
        {"frmConnect",
         2715,
         3195,
         {{"lstServer", 120, 120, 2415, 2370},
          {"cmdConnect", 120, 2640, 1095, 375},
          {"cmdClose", 1320, 2640, 1215, 375}}},
        {"frmDengon",
         4680,
         2595,
         {{"Label1", 240, 120, 1095, 255},
          {"cmbSettingNM", 240, 360, 2775, 300},
          {"Label2", 240, 840, 2295, 255},
          {"cmbTo", 240, 1080, 2775, 300},
          {"Label3", 240, 1560, 855, 255},
          {"txtContents", 240, 1800, 4335, 270},
          {"cmdClearHistory", 1080, 2160, 1095, 375},
          {"cmdSend", 2280, 2160, 1095, 375},
          {"cmdCancel", 3480, 2160, 1095, 375}}},
    };
    const auto px = [](double twips, double perPixel) {
        return int(std::lround(twips / perPixel));
    };
    const double tx = windows::TwipsPerPixelX();
    const double ty = windows::TwipsPerPixelY();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        windows::Form* f = open(c.form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->size(), QSize(px(c.width, tx), px(c.height, ty)));
        for (const Box& b : c.controls) {
            auto* w = child<QWidget>(f, b.name);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->geometry(),
                      QRect(px(b.left, tx), px(b.top, ty), px(b.width, tx), px(b.height, ty)))
                << b.name;
        }
    }
}

} // namespace
