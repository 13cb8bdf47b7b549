#include "DialogsFixture.h"

#include "dialogs/frmAbout.h"
#include "platform/windows/Metrics.h"
#include "settings/Registry.h"

#include <QTimer>

#include <cmath>

using namespace dlgtest;

namespace {

class NameTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        startCharacter();
    }
    static windows::Form* form() { return windows::Forms().find(QStringLiteral("frmName")); }
    QLineEdit* box() { return child<QLineEdit>(form(), "txtCharName"); }
    bool menuVisible() const { return character->Commands().Visible(); }
};

TEST_F(NameTest, OpeningPlacesTheCharacterBesideTheDialogAndAsksForAName) {
    Registry::SetCharName(QStringLiteral("stored"));
    CharObj->CommadsVisible(true);
    character->history.clear();
    windows::Forms().load(QStringLiteral("frmName"));
    EXPECT_TRUE(box()->text().isEmpty());
    EXPECT_FALSE(menuVisible());

    const QRect screen = windows::ScreenRect();
    const double x = screen.width() / 2.0 + character->Width() / 2.0;
    const double y =
        (screen.height() - character->Height()) / 2.0 - form()->frameGeometry().height() / 2.0;
    const QString move = QStringLiteral("MoveTo:%1,%2")
                             .arg(qint32(std::nearbyint(x)))
                             .arg(qint32(std::nearbyint(y)));
    EXPECT_EQ(character->history, (QStringList{move, "Show", "Speak:なまえをつけてね"}));
}

TEST_F(NameTest, OkStoresTheNameOrAfterAYesTheUnnamedMarker) {
    struct Case {
        const char* name;
        const char* typed;
        std::deque<int> answers;
        bool closes;
        const char* stored; // null: nothing stored
        int questions;
    };
    const std::vector<Case> cases = {
        {"a name", "Tama", {}, true, "Tama", 0},
        {"spaces only are a name", "  ", {}, true, "  ", 0},
        {"empty, yes", "", {windows::vbYes}, true, "LM2NULLNAME", 1},
        {"empty, no", "", {windows::vbNo}, false, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registry::SetCharName(QString());
        msgBoxes.clear();
        answers = c.answers;
        windows::Forms().open(QStringLiteral("frmName"));
        box()->setText(QString::fromUtf8(c.typed));
        click(form(), "cmdOK");
        EXPECT_EQ(loaded("frmName"), !c.closes);
        EXPECT_EQ(msgBoxes.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(msgBoxes.value(0),
                      QStringLiteral("キャラクタ命名|名前をつけなくてもいいの？"));
        }
        if (c.stored) {
            EXPECT_EQ(Registry::GetCharName(), QString::fromUtf8(c.stored));
            EXPECT_EQ(CharObj->LM2CharName(), QString::fromUtf8(c.stored));
        } else {
            EXPECT_EQ(Registry::GetCharName(), QString());
        }
        EXPECT_EQ(menuVisible(), c.closes);
        windows::Forms().unloadAll();
        flushDeletes();
    }
}

TEST_F(NameTest, ShownModalItReturnsWhenNamed) {
    QTimer::singleShot(0, [this] {
        box()->setText(QStringLiteral("Pochi"));
        click(form(), "cmdOK");
    });
    windows::Forms().showModal(QStringLiteral("frmName"));
    EXPECT_FALSE(loaded("frmName"));
    EXPECT_EQ(Registry::GetCharName(), QStringLiteral("Pochi"));
    EXPECT_TRUE(menuVisible());
}

TEST_F(NameTest, ClosedWithoutOkItStoresNothingAndLeavesTheMenuToStartUp) {
    windows::Forms().open(QStringLiteral("frmName"));
    box()->setText(QStringLiteral("unsaved"));
    form()->close();
    EXPECT_FALSE(loaded("frmName"));
    EXPECT_TRUE(Registry::GetCharName().isEmpty());
    // Start-up switches the menu on once the bridge is up.
    EXPECT_FALSE(menuVisible());
}

TEST(AboutPlacement, CentredOnTheCharacterAndKeptInsideTheWorkArea) {
    // At 96 DPI a pixel is 15 twips; the box is 3000 x 1500 twips (200 x 100 px).
    ASSERT_DOUBLE_EQ(windows::TwipsPerPixelX(), 15.0);
    const QSizeF box(3000, 1500);
    const QRect work(0, 0, 1280, 1000);
    const struct {
        const char* name;
        QRectF character;
        QRect work;
        QPointF place;
    } cases[] = {
        {"centred", {500, 400, 100, 60}, work, {(550 - 100) * 15.0, (430 - 50) * 15.0}},
        {"left and top edges", {10, 5, 40, 40}, work, {0, 0}},
        {"right and bottom edges",
         {1250, 980, 100, 100},
         work,
         {(1280 - 200) * 15.0, (1000 - 100) * 15.0}},
        {"box larger than the work area",
         {0, 0, 10, 10},
         QRect(0, 0, 150, 80),
         {-50 * 15.0, -20 * 15.0}},
        // Only the work area's size counts, measured from the screen's corner.
        {"offset work area", {10, 5, 40, 40}, QRect(100, 40, 1180, 960), {0, 0}},
        {"offset work area, far corner",
         {1250, 980, 100, 100},
         QRect(100, 40, 1180, 960),
         {(1180 - 200) * 15.0, (960 - 100) * 15.0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frmAbout::PlaceOverCharacter(c.character, c.work, box), c.place) << c.name;
    }
}

class AboutTest : public DialogsTest {};

TEST_F(AboutTest, ShowsTitleVersionAndNameOverTheCharacter) {
    Registry::SetCharName(QStringLiteral("LM2NULLNAME"));
    startCharacter();
    const QRect work = windows::WorkArea();
    character->setLeft(qint16(work.width() - 20));
    character->setTop(qint16(work.height() / 2));

    auto* about = open("frmAbout");
    EXPECT_EQ(about->windowTitle(),
              QStringLiteral("バージョン情報(Tambleエージェント for RINKLE)"));
    EXPECT_EQ(child<QLabel>(about, "lblTitle")->text(),
              QStringLiteral("Tambleエージェント for RINKLE"));
    EXPECT_EQ(child<QLabel>(about, "lblVersion")->text(), QStringLiteral("バージョン 1.1R"));
    EXPECT_EQ(child<QLabel>(about, "lblCharName")->text(),
              QStringLiteral("キャラクタの名前 : (なし)"));
    EXPECT_FALSE(child<QLabel>(about, "lblCopyRight")->text().isEmpty());
    EXPECT_FALSE(child<QLabel>(about, "picIcon")->pixmap().isNull());

    // Near the right edge: the box ends at the work area's right edge, and its
    // middle is level with the character's.
    const QRect frame = about->frameGeometry();
    EXPECT_NEAR(frame.left() + frame.width(), work.width(), 1);
    EXPECT_NEAR(frame.top() + frame.height() / 2.0, work.height() / 2 + character->Height() / 2.0,
                1);

    click(about, "cmdOK");
    EXPECT_FALSE(loaded("frmAbout"));
}

TEST_F(AboutTest, NamedCharacterAndNoCharacter) {
    Registry::SetCharName(QStringLiteral("Tama"));
    startCharacter();
    EXPECT_EQ(child<QLabel>(open("frmAbout"), "lblCharName")->text(),
              QStringLiteral("キャラクタの名前 : Tama"));
    windows::Forms().unloadAll();
    delete CharObj;
    CharObj = nullptr;
    EXPECT_EQ(child<QLabel>(open("frmAbout"), "lblCharName")->text(),
              QStringLiteral("キャラクタの名前 : "));
}

} // namespace
