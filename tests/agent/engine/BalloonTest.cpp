// Where the speech balloon goes, and what it shows.
#include "agent/engine/BalloonLayout.h"
#include "agent/engine/BalloonWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

using namespace agent::engine;
using Side = BalloonPlacement::Side;

TEST(BalloonLayout, StaysOnScreenBesideTheCharacterNearEveryEdge) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize body(200, 60);
    const int w = 96;
    const struct {
        QPoint at;
        Side side;
    } cases[] = {
        {{600, 500}, Side::Above},           // room everywhere
        {{0, 0}, Side::Below},               // top-left corner
        {{1280 - w, 0}, Side::Below},        // top-right corner
        {{0, 1024 - w}, Side::Above},        // bottom-left corner
        {{1280 - w, 1024 - w}, Side::Above}, // bottom-right corner
        {{600, 30}, Side::Below},            // too close to the top for above
        {{-60, -60}, Side::Below},           // partly off the screen
        {{1250, 1000}, Side::Above},         // partly off the bottom right
    };
    for (const auto& tc : cases) {
        const QRect character(tc.at, QSize(w, w));
        const BalloonPlacement p = placeBalloon(character, body, screen);
        SCOPED_TRACE(testing::Message() << tc.at.x() << "," << tc.at.y());
        EXPECT_EQ(p.side, tc.side);
        EXPECT_TRUE(screen.contains(p.window)) << p.window.x() << "," << p.window.y();
        EXPECT_EQ(p.body.size(), body);
        EXPECT_TRUE(QRect(QPoint(0, 0), p.window.size()).contains(p.body));
        EXPECT_FALSE(p.window.intersects(character)) << "room on that side: no overlap";
        // The tail's point is at the window edge facing the character, and
        // within the character's visible span.
        const QPoint tip = p.window.topLeft() + p.tailTip;
        const QRect visible = character.intersected(screen);
        if (p.side == Side::Above) {
            EXPECT_EQ(tip.y(), p.window.bottom());
            EXPECT_EQ(tip.y() + 1, character.top());
        } else {
            EXPECT_EQ(tip.y(), p.window.top());
            EXPECT_EQ(tip.y() - 1, character.bottom());
        }
        EXPECT_GE(tip.x(), visible.left() - 1 - kBalloonRadius - kBalloonTailHalf);
        EXPECT_LE(tip.x(), visible.right() + 1 + kBalloonRadius + kBalloonTailHalf);
    }
}

TEST(BalloonLayout, GoesSidewaysOrOverTheCharacterWhenNeeded) {
    const QRect screen(0, 0, 800, 300);
    // A tall character: no room above or below, room to the right.
    BalloonPlacement p = placeBalloon(QRect(100, 20, 96, 260), QSize(200, 80), screen);
    EXPECT_EQ(p.side, Side::Right);
    EXPECT_EQ(p.window.left(), 196);
    EXPECT_TRUE(screen.contains(p.window));
    // Near the right edge: to the left.
    p = placeBalloon(QRect(650, 20, 96, 260), QSize(200, 80), screen);
    EXPECT_EQ(p.side, Side::Left);
    EXPECT_EQ(p.window.right(), 649);
    EXPECT_TRUE(screen.contains(p.window));
    // No room anywhere: still entirely on the screen.
    p = placeBalloon(QRect(0, 0, 800, 300), QSize(700, 200), screen);
    EXPECT_TRUE(screen.contains(p.window));
    // On a second screen to the left of the first (negative coordinates).
    const QRect left(-1920, 0, 1920, 1080);
    p = placeBalloon(QRect(-100, 10, 96, 96), QSize(300, 60), left);
    EXPECT_TRUE(left.contains(p.window));
}

TEST(BalloonWindow, ShowsMarkupAsPlainText) {
    BalloonWindow balloon(QStringLiteral("A"));
    const QString text = QStringLiteral("<img src=\"http://example.com/x.png\"> <b>bold</b> &amp;");
    // Three lines in one page, so that one picture shows it all.
    agent::model::BalloonStyle style;
    style.lines = 3;
    balloon.setBalloonStyle(style);
    balloon.showText(text, QRect(400, 400, 96, 96));
    EXPECT_EQ(balloon.text(), text);
    EXPECT_EQ(balloon.pageLines(0).join(QString()), text);

    // What is drawn is the characters of the text, "<img" and all: the ink
    // spreads over the text's own width (interpreted markup would draw
    // "bold &" only, well under half of it).
    const QImage img = balloon.grab().toImage();
    const QFontMetrics fm(balloon.textFont());
    const QRect body = balloon.placement().body;
    int inkLeft = img.width(), inkRight = -1;
    for (int y = body.top() + 3; y < body.bottom() - 3; ++y) {
        for (int x = body.left() + 3; x < body.right() - 3; ++x) {
            if (qGray(img.pixel(x, y)) < 128) {
                inkLeft = qMin(inkLeft, x);
                inkRight = qMax(inkRight, x);
            }
        }
    }
    int widest = 0;
    for (const QString& line : balloon.pageLines(0)) {
        widest = qMax(widest, fm.horizontalAdvance(line));
    }
    EXPECT_GT(inkRight - inkLeft, widest * 8 / 10);
    EXPECT_GT(widest, fm.horizontalAdvance(QStringLiteral("bold &")) * 2);
}

TEST(BalloonWindow, WrapsAndTidiesText) {
    EXPECT_EQ(BalloonWindow::plainText(QStringLiteral("a\r\nb\rc\nd\te\x01\x02"
                                                      "f")),
              QStringLiteral("a\u2028b\u2028c\u2028d ef"));

    BalloonWindow balloon(QStringLiteral("A"));
    const QFontMetrics fm(balloon.textFont());
    const int maxText = 28 * fm.averageCharWidth(); // the default 28 characters per line
    // Japanese has no spaces; a long word has no break either: both wrap.
    for (const QString& text :
         {QStringLiteral(
              "テストさんがチャンネルにやってきました。テストさんがチャンネルにやってきました。"),
          QString(120, u'w'), QStringLiteral("short")}) {
        balloon.showText(text, QRect(400, 400, 96, 96));
        QStringList lines;
        for (int p = 0; p < balloon.pageCount(); ++p) {
            lines += balloon.pageLines(p);
        }
        EXPECT_EQ(lines.join(QString()), text);
        for (const QString& line : lines) {
            EXPECT_LE(fm.horizontalAdvance(line.trimmed()), maxText + 1) << line.toStdString();
        }
        if (fm.horizontalAdvance(text) > maxText) {
            EXPECT_GT(lines.size(), 1);
        } else {
            EXPECT_EQ(lines.size(), 1);
            EXPECT_LT(balloon.placement().body.width(), maxText) << "sized to a short text";
        }
    }
}

TEST(BalloonWindow, TextTallerThanTheScreenGoesPageByPage) {
    BalloonWindow balloon(QStringLiteral("A"));
    QString text;
    for (int i = 0; i < 400; ++i) {
        text += QStringLiteral("word%1 ").arg(i);
    }
    balloon.showText(text, QRect(100, 100, 96, 96));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(balloon.pageCount(), 1);
    EXPECT_TRUE(screen.contains(balloon.placement().window));
    QString all;
    for (int p = 0; p < balloon.pageCount(); ++p) {
        all += balloon.pageLines(p).join(QString());
    }
    EXPECT_EQ(all, text);
    EXPECT_EQ(balloon.pageOfPosition(0), 0);
    EXPECT_EQ(balloon.pageOfPosition(int(text.size()) - 1), balloon.pageCount() - 1);
}

// Ink of the text drawn in the balloon's body.
static int inkIn(BalloonWindow& balloon) {
    const QImage img = balloon.grab().toImage();
    const QRect body = balloon.placement().body.adjusted(3, 3, -3, -3);
    int ink = 0;
    for (int y = body.top(); y < body.bottom(); ++y) {
        for (int x = body.left(); x < body.right(); ++x) {
            ink += qGray(img.pixel(x, y)) < 128;
        }
    }
    return ink;
}

TEST(BalloonWindow, FollowsTheCharactersLinesAndWidth) {
    agent::model::BalloonStyle style;
    style.lines = 3;
    style.charsPerLine = 16;
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QStringLiteral("word%1 ").arg(i);
    }
    for (bool sizeToText : {true, false}) {
        SCOPED_TRACE(sizeToText);
        BalloonWindow balloon(QStringLiteral("A"));
        balloon.setBalloonStyle(style, sizeToText);
        const QFontMetrics fm(balloon.textFont());
        const int lineWidth = 16 * fm.averageCharWidth();
        balloon.showText(text, QRect(400, 400, 96, 96));
        ASSERT_GT(balloon.pageCount(), 3);
        QString all;
        for (int p = 0; p < balloon.pageCount(); ++p) {
            const QStringList lines = balloon.pageLines(p);
            EXPECT_LE(lines.size(), 3) << "page " << p;
            for (const QString& line : lines) {
                EXPECT_LE(fm.horizontalAdvance(line.trimmed()), lineWidth + 1);
            }
            all += lines.join(QString());
        }
        EXPECT_EQ(all, text);
        EXPECT_LE(balloon.placement().body.width(), lineWidth + 2 * 8 + 1);
        EXPECT_LE(balloon.placement().body.height(), 3 * fm.lineSpacing() + 2 * 8 + 1);

        // A short text: a small balloon, or the whole lines by the width.
        balloon.showText(QStringLiteral("hi"), QRect(400, 400, 96, 96));
        if (sizeToText) {
            EXPECT_LT(balloon.placement().body.width(), lineWidth / 2);
        } else {
            EXPECT_GE(balloon.placement().body.width(), lineWidth);
            EXPECT_GE(balloon.placement().body.height(), 3 * fm.lineSpacing());
        }
    }
}

TEST(BalloonWindow, RevealsTheTextAsItIsSpoken) {
    BalloonWindow balloon(QStringLiteral("A"));
    const QString text = QStringLiteral("hello there everyone");
    balloon.showText(text, QRect(400, 400, 96, 96));
    const int all = inkIn(balloon);
    ASSERT_GT(all, 0);
    balloon.setRevealed(0);
    EXPECT_EQ(inkIn(balloon), 0) << "nothing spoken yet";
    balloon.setRevealed(BalloonWindow::wordEnd(text, 0));
    const int firstWord = inkIn(balloon);
    EXPECT_GT(firstWord, 0);
    EXPECT_LT(firstWord, all / 2);
    balloon.setRevealed(-1);
    EXPECT_EQ(inkIn(balloon), all);

    const struct {
        QString text;
        int position, end;
    } words[] = {
        {QStringLiteral("hello there"), 0, 5}, {QStringLiteral("hello there"), 3, 5},
        {QStringLiteral("hello there"), 5, 6}, {QStringLiteral("hello there"), 6, 11},
        {QStringLiteral("こんにちは"), 2, 3},  {QString(60, u'x'), 0, 24},
    };
    for (const auto& w : words) {
        EXPECT_EQ(BalloonWindow::wordEnd(w.text, w.position), w.end)
            << w.text.toStdString() << " at " << w.position;
    }
}
