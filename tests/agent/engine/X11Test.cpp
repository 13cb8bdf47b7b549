// The engine's windows on a real X server (run under xvfb-run): placement,
// shape, balloon, pop-up menu and mouse input, driven by real pointer events
// (xdotool) and checked against the X server's own view (xwininfo, screen
// contents).
#include "EngineFixture.h"
#include "agent/acs/Acs.h"
#include "agent/engine/BalloonWindow.h"
#include "agent/engine/CharacterWindow.h"
#include "agent/engine/DesktopEngine.h"
#include "agent/engine/SampleCharacter.h"
#include "fakes/TestSupport.h"
#include "fakes/X11Tools.h"
#include "platform/automation/Automation.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWidget>

using namespace agent;
using namespace enginetest;
using engine::DesktopCharacter;
using lm2test::grabScreen;
using lm2test::run;
using lm2test::xdotool;
using lm2test::xWindowInfo;

namespace {

// Counts mouse presses that reach a widget.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            ++presses;
        }
        return false;
    }
};

// A 40 x 40 character: a square of colour 5 with its top-left 8 x 8 corner
// and a 10 x 10 hole in the middle see-through. No Showing state: Show is
// at once.
model::Character ringCharacter() {
    model::Character c = emptyCharacter(40, 40);
    const quint32 img = addImage(c, 5);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if ((x < 8 && y < 8) || (x >= 15 && x < 25 && y >= 15 && y < 25)) {
                c.images[img].pixels[y * 40 + x] = 0;
            }
        }
    }
    addAnimation(c, QStringLiteral("RestPose"), {frame(img, 10)});
    addAnimation(c, QStringLiteral("Speak"), {frame(img, 10)});
    addState(c, QStringLiteral("Speaking"), {QStringLiteral("Speak")});
    return c;
}

} // namespace

class X11Test : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under an X server: xvfb-run -a -s \"-screen 0 1280x1024x24\"";
        screen = QGuiApplication::primaryScreen()->geometry();
    }
    DesktopCharacter* showAt(const QString& id, QPoint at) {
        DesktopCharacter* c = load(id, ringCharacter());
        c->setLeft(qint16(at.x()));
        c->setTop(qint16(at.y()));
        const Request r = c->Show();
        EXPECT_EQ(r->Status, RequestStatus::Complete);
        EXPECT_TRUE(lm2test::waitUntil([&] {
            return xWindowInfo(c->window()).viewable &&
                   xWindowInfo(c->window()).geometry.topLeft() == at;
        }));
        deliver();
        log->events.clear();
        log->points.clear();
        return c;
    }
    void checkShapeOverGreenWindow();
    QRect screen;
};

TEST_F(X11Test, WindowAppearsWhereMoveToPutsIt) {
    DesktopCharacter* c = showAt(QStringLiteral("A"), QPoint(10, 20));
    EXPECT_EQ(xWindowInfo(c->window()).geometry, QRect(10, 20, 40, 40));
    for (const QPoint& target : {QPoint(300, 200), QPoint(1240, 984), QPoint(-20, -10)}) {
        const Request r = c->MoveTo(qint16(target.x()), qint16(target.y()));
        stepUntil([&] { return r->Status == RequestStatus::Complete; });
        EXPECT_TRUE(lm2test::waitUntil([&] {
            return xWindowInfo(c->window()).geometry.topLeft() == target;
        })) << target.x()
            << "," << target.y() << " vs " << xWindowInfo(c->window()).geometry.topLeft().x() << ","
            << xWindowInfo(c->window()).geometry.topLeft().y();
    }
    // Moved by Left/Top as well.
    c->setLeft(500);
    c->setTop(600);
    EXPECT_TRUE(lm2test::waitUntil(
        [&] { return xWindowInfo(c->window()).geometry.topLeft() == QPoint(500, 600); }));
}

// Shows the ring character at (150, 150) over a plain green window and
// checks the shape, the screen's contents and where clicks go.
void X11Test::checkShapeOverGreenWindow() {
    // A plain green window underneath.
    QWidget below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setAutoFillBackground(true);
    QPalette pal = below.palette();
    pal.setColor(QPalette::Window, QColor(0, 200, 0));
    below.setPalette(pal);
    below.setGeometry(100, 100, 200, 200);
    below.show();
    ASSERT_TRUE(lm2test::waitUntil([&] { return xWindowInfo(&below).viewable; }));

    DesktopCharacter* c = showAt(QStringLiteral("A"), QPoint(150, 150));
    // The shape is the opaque pixels, exactly.
    const QRegion shape = c->window()->mask();
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool clear = (x < 8 && y < 8) || (x >= 15 && x < 25 && y >= 15 && y < 25);
            EXPECT_EQ(shape.contains(QPoint(x, y)), !clear) << x << "," << y;
        }
    }

    // On screen: the window below shows through the see-through pixels (no
    // black box), the character elsewhere.
    QImage shot;
    const QList<QPoint> through = {QPoint(20, 20), QPoint(2, 2), QPoint(7, 7), QPoint(24, 15)};
    const QList<QPoint> solid = {QPoint(8, 8), QPoint(14, 20), QPoint(39, 39), QPoint(0, 8)};
    EXPECT_TRUE(lm2test::waitUntil([&] {
        shot = grabScreen(QRect(150, 150, 40, 40));
        for (const QPoint& p : through) {
            if ((shot.pixel(p) & 0xffffff) != (qRgb(0, 200, 0) & 0xffffff)) {
                return false;
            }
        }
        for (const QPoint& p : solid) {
            if ((shot.pixel(p) & 0xffffff) != (colour(5) & 0xffffff)) {
                return false;
            }
        }
        return true;
    }));
    for (const QPoint& p : through) {
        EXPECT_EQ(shot.pixel(p) & 0xffffff, qRgb(0, 200, 0) & 0xffffff) << p.x() << "," << p.y();
    }
    for (const QPoint& p : solid) {
        EXPECT_EQ(shot.pixel(p) & 0xffffff, colour(5) & 0xffffff) << p.x() << "," << p.y();
    }

    // Clicks: through the hole and the clear corner to the window below; on
    // the character's pixels to the character.
    PressCounter onBelow, onCharacter;
    below.installEventFilter(&onBelow);
    c->window()->installEventFilter(&onCharacter);
    const struct {
        QPoint at;
        bool character;
    } clicks[] = {{{170, 170}, false}, {{152, 152}, false}, {{155, 185}, true}, {{185, 155}, true}};
    for (const auto& click : clicks) {
        const int before = click.character ? onCharacter.presses : onBelow.presses;
        xdotool({QStringLiteral("mousemove"), QString::number(click.at.x()),
                 QString::number(click.at.y()), QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(lm2test::waitUntil([&] {
            return (click.character ? onCharacter.presses : onBelow.presses) > before;
        })) << click.at.x()
            << "," << click.at.y();
    }
    EXPECT_EQ(onCharacter.presses, 2);
    EXPECT_EQ(onBelow.presses, 2);
}

TEST_F(X11Test, ShapeShowsAndTakesInputOnlyOnVisiblePixels) {
    // No compositing manager runs on the bare X server.
    checkShapeOverGreenWindow();
}

TEST_F(X11Test, ShapeShowsAndTakesInputOnlyOnVisiblePixelsUnderACompositingManager) {
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    if (!compositor.waitForStarted(5000)) {
        GTEST_SKIP() << "xcompmgr is not installed (scripts/setup.sh installs it)";
    }
    // Give it the time to redirect the windows; it must still be running.
    lm2test::waitUntil([] { return false; }, 500);
    ASSERT_EQ(compositor.state(), QProcess::Running)
        << compositor.readAllStandardError().toStdString();
    checkShapeOverGreenWindow();
    compositor.terminate();
    compositor.waitForFinished(5000);
}

TEST_F(X11Test, BalloonShowsMarkupLiterallyAndStaysOnScreenNearEveryEdge) {
    const int w = 40;
    const QList<QPoint> places = {
        {600, 500}, // middle
        {0, 0},     // corners
        {screen.width() - w, 0},
        {0, screen.height() - w},
        {screen.width() - w, screen.height() - w},
        {600, 0}, // edges
        {600, screen.height() - w},
        {0, 500},
        {screen.width() - w, 500},
        {-20, -20}, // partly off the screen
        {screen.width() - 10, screen.height() - 10},
    };
    const QString text =
        QStringLiteral("<img src=\"http://example.com/a.png\"> & <b>not bold</b> さんが");
    DesktopCharacter* c = showAt(QStringLiteral("A"), places.first());
    for (const QPoint& at : places) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        c->setLeft(qint16(at.x()));
        c->setTop(qint16(at.y()));
        const Request r = c->Speak(text);
        engine::BalloonWindow* b = c->balloon();
        ASSERT_TRUE(lm2test::waitUntil([&] { return xWindowInfo(b).viewable; }));
        QRect g;
        EXPECT_TRUE(lm2test::waitUntil([&] {
            g = xWindowInfo(b).geometry;
            return g == b->placement().window;
        }));
        EXPECT_TRUE(screen.contains(g))
            << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        EXPECT_FALSE(g.intersects(QRect(at, QSize(w, w)))) << "beside the character";
        EXPECT_EQ(b->text(), text);

        if (at == places.first()) {
            // What the screen shows is the text's own characters: the ink
            // spreads over the width of the literal text.
            const QRect body = b->placement().body.translated(g.topLeft());
            QImage shot;
            int inkLeft = 0, inkRight = 0;
            const QFontMetrics fm(b->textFont());
            int widest = 0;
            for (const QString& line : b->pageLines(0)) {
                widest = qMax(widest, fm.horizontalAdvance(line));
            }
            EXPECT_TRUE(lm2test::waitUntil([&] {
                shot = grabScreen(body.adjusted(3, 3, -3, -3));
                inkLeft = shot.width();
                inkRight = -1;
                for (int y = 0; y < shot.height(); ++y) {
                    for (int x = 0; x < shot.width(); ++x) {
                        if (qGray(shot.pixel(x, y)) < 128) {
                            inkLeft = qMin(inkLeft, x);
                            inkRight = qMax(inkRight, x);
                        }
                    }
                }
                return inkRight - inkLeft > widest * 8 / 10;
            })) << inkRight - inkLeft
                << " of " << widest;
        }
        c->StopAll(QStringLiteral("Speak"));
        deliver();
        EXPECT_EQ(r->Status, RequestStatus::Interrupted);
        EXPECT_FALSE(b->isVisible());
    }
}

TEST_F(X11Test, RightClickMenuListsTheVisibleCommandsWithTheirStates) {
    DesktopCharacter* c = showAt(QStringLiteral("A"), QPoint(400, 300));
    AgentCommands& cmds = c->Commands();
    cmds.setCaption(QStringLiteral("Tambleエージェント for RINKLE"));
    cmds.Add(QStringLiteral("frmConsole"), QStringLiteral("操作パネル(&P)"));
    cmds.Add(QStringLiteral("Dengon"), QStringLiteral("伝言(&D)"), QString(), false, true);
    cmds.Add(QStringLiteral("Secret"), QStringLiteral("Secret"), QString(), true, false);
    cmds.Add(QStringLiteral("VoiceOnly"), QString());
    cmds.Add(QStringLiteral("Quit"), QStringLiteral("終了(&Q)"));

    auto rightClick = [&] {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("405"), QStringLiteral("335"),
                 QStringLiteral("click"), QStringLiteral("3")});
    };
    rightClick();
    ASSERT_TRUE(lm2test::waitUntil([&] { return c->menu() && c->menu()->isVisible(); }));
    QMenu* menu = c->menu();
    EXPECT_EQ(menu->title(), QStringLiteral("Tambleエージェント for RINKLE"));
    QStringList entries;
    QList<bool> enabled;
    QString section;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            section = a->text();
            continue;
        }
        entries << a->text();
        enabled << a->isEnabled();
    }
    EXPECT_EQ(section, QStringLiteral("Tambleエージェント for RINKLE"));
    QFont bold = menu->font();
    bold.setBold(true);
    EXPECT_GT(menu->width(), QFontMetrics(bold).horizontalAdvance(section)) << "the heading fits";
    EXPECT_EQ(entries, (QStringList{"操作パネル(&P)", "伝言(&D)", "終了(&Q)"}));
    EXPECT_EQ(enabled, (QList<bool>{true, false, true}));

    // Choosing a greyed entry does nothing; choosing "Quit" raises Command.
    for (int i : {1, 2}) {
        QAction* a = menu->actions().at(i + 1); // after the section
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(a).center());
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        lm2test::waitUntil([&] { return log->count(QStringLiteral("Command")) > 0; }, 500);
    }
    EXPECT_TRUE(lm2test::waitUntil([&] { return !menu->isVisible(); }));
    EXPECT_EQ(log->events.filter(QStringLiteral("Command")),
              QStringList{QStringLiteral("Command:A:Quit")});

    // A command set that is not visible gives no menu.
    cmds.setVisible(false);
    rightClick();
    lm2test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(X11Test, DragMovesTheCharacterAndRaisesDragStartAndDragComplete) {
    DesktopCharacter* c = showAt(QStringLiteral("A"), QPoint(200, 200));
    const QPoint grab(230, 235); // an opaque pixel
    xdotool({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y()),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int i = 1; i <= 10; ++i) {
        xdotool({QStringLiteral("mousemove"), QString::number(grab.x() + 6 * i),
                 QString::number(grab.y() + 4 * i)});
        lm2test::waitUntil([] { return false; }, 20);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(
        lm2test::waitUntil([&] { return log->count(QStringLiteral("DragComplete")) == 1; }));
    EXPECT_EQ(log->events, (QStringList{"DragStart:A", "DragComplete:A"}));
    EXPECT_EQ(log->points, (QList<QPoint>{grab, grab + QPoint(60, 40)}));
    // The character kept its offset to the pointer: it moved by exactly as much.
    EXPECT_EQ(QPoint(c->Left(), c->Top()), QPoint(260, 240));
    EXPECT_TRUE(lm2test::waitUntil(
        [&] { return xWindowInfo(c->window()).geometry.topLeft() == QPoint(260, 240); }));
    // The pointer moving on afterwards does not take the character along.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("600")});
    lm2test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(QPoint(c->Left(), c->Top()), QPoint(260, 240));
}

TEST_F(X11Test, DoubleClickRaisesDblClickWithButtonShiftAndPosition) {
    showAt(QStringLiteral("A"), QPoint(700, 100));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("705"), QStringLiteral("135"),
             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    ASSERT_TRUE(lm2test::waitUntil([&] { return log->count(QStringLiteral("DblClick")) == 1; }));
    xdotool({QStringLiteral("keydown"), QStringLiteral("shift")});
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
    ASSERT_TRUE(lm2test::waitUntil([&] { return log->count(QStringLiteral("DblClick")) == 2; }));
    EXPECT_EQ(log->events.filter(QStringLiteral("DblClick")),
              (QStringList{"DblClick:A:1:0", "DblClick:A:1:1"}));
    EXPECT_EQ(log->points, (QList<QPoint>{QPoint(705, 135), QPoint(705, 135)}));
    EXPECT_EQ(log->count(QStringLiteral("Drag")), 0) << "a click is not a drag";
}

TEST(X11Scaling, PixelArtIsScaledByRepeatingPixels) {
    // Another process at device pixel ratio 2 shows the built-in character at
    // (100, 100): on the screen that is (200, 200), 192 x 192 device pixels,
    // each character pixel a sharp 2 x 2 block of a palette colour.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(LM2_ENGINE_CHILD),
                {QStringLiteral("show"), QStringLiteral("100"), QStringLiteral("100")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(lm2test::waitUntil(
        [&] {
            child.waitForReadyRead(50);
            out += child.readAllStandardOutput();
            return out.contains("ready") || child.state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_TRUE(out.contains("ready")) << child.readAllStandardError().toStdString();
    QByteArray ids;
    ASSERT_TRUE(run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Child$")},
                    &ids));
    const QString id = QString::fromLatin1(ids).split(u'\n', Qt::SkipEmptyParts).value(0);
    QByteArray info;
    ASSERT_TRUE(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info));
    EXPECT_TRUE(info.contains("Absolute upper-left X:  200")) << info.toStdString();
    EXPECT_TRUE(info.contains("Absolute upper-left Y:  200")) << info.toStdString();
    EXPECT_TRUE(info.contains("Width: 192")) << info.toStdString();

    const model::Character sample = engine::makeSampleCharacter();
    QSet<QRgb> allowed;
    for (QRgb c : sample.palette) {
        allowed.insert(c & 0xffffff);
    }
    QImage shot;
    int drawn = 0;
    ASSERT_TRUE(lm2test::waitUntil([&] {
        shot = grabScreen(QRect(200, 200, 192, 192));
        drawn = 0;
        for (int y = 0; y < 192; ++y) {
            for (int x = 0; x < 192; ++x) {
                drawn += (shot.pixel(x, y) & 0xffffff) != 0 ? 1 : 0;
            }
        }
        return drawn > 192 * 192 / 4;
    }));
    int blurred = 0, ragged = 0;
    for (int y = 0; y < 192; y += 2) {
        for (int x = 0; x < 192; x += 2) {
            const QRgb c = shot.pixel(x, y) & 0xffffff;
            blurred += allowed.contains(c) ? 0 : 1;
            for (const QPoint& d : {QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                ragged += (shot.pixel(x + d.x(), y + d.y()) & 0xffffff) == c ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(blurred, 0) << "colours that are not in the palette";
    EXPECT_EQ(ragged, 0) << "2 x 2 blocks that are not one colour";
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(5000));
}

TEST(X11Factory, CreateObjectMakesAControlWhereADisplayIsOpen) {
    engine::RegisterDesktopEngine([](const QString&, QString*) { return ringCharacter(); });
    std::unique_ptr<AgentControl> control =
        automation::CreateObjectAs<AgentControl>(QStringLiteral("Agent.Control.2"));
    ASSERT_NE(control, nullptr);
    automation::UnregisterClass(QStringLiteral("Agent.Control.2"));
}

// A character made the common way, through our own file writer and reader:
// whatever it plays, and while it walks, it stays on the screen.
TEST_F(X11Test, CharacterStaysVisibleThroughAnimationsEndingWithoutImagesAndWalks) {
    QString error;
    const auto read = acs::ReadAcs(acs::WriteAcs(conventionalCharacter(), &error), &error);
    ASSERT_TRUE(read) << error.toStdString();
    DesktopCharacter* c = load(QStringLiteral("A"), *read);
    c->setLeft(100);
    c->setTop(100);
    const Request show = c->Show();
    stepUntil([&] { return show->Status == RequestStatus::Complete; });
    // Pixels of the character's colours seen on the whole screen.
    auto seen = [&](int colourIndex) {
        const QImage shot = grabScreen(screen).convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                n += (row[x] & 0xffffff) == (colour(colourIndex) & 0xffffff);
            }
        }
        return n;
    };
    const struct {
        const char* animation;
        int lastDrawn; // the colour of the last frame with images
    } plays[] = {{"Greet", 6}, {"Nod", 12}, {"Sad", 9}, {"Greet", 6}, {"Nod", 12}};
    for (const auto& p : plays) {
        SCOPED_TRACE(p.animation);
        const Request r = c->Play(QString::fromLatin1(p.animation));
        stepUntil([&] { return r->Status == RequestStatus::Complete; });
        EXPECT_TRUE(lm2test::waitUntil([&] { return seen(p.lastDrawn) == 16 * 16; }))
            << seen(p.lastDrawn);
    }
    const Request walk = c->MoveTo(900, 600);
    int samples = 0;
    while (walk->Status != RequestStatus::Complete) {
        step(100);
        EXPECT_TRUE(lm2test::waitUntil([&] { return seen(17) == 16 * 16; }))
            << "walking, sample " << samples << ": " << seen(17);
        ++samples;
    }
    EXPECT_GE(samples, 9);
    EXPECT_TRUE(lm2test::waitUntil(
        [&] { return xWindowInfo(c->window()).geometry.topLeft() == QPoint(900, 600); }));
}
