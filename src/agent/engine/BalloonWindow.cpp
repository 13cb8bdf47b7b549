#include "BalloonWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>

#include "FrameRenderer.h"

#include <cmath>

namespace agent::engine {

namespace {

constexpr int kPadding = 8; // between the body's edge and the text
constexpr int kMinTextWidth = 32;

QPainterPath balloonPath(const BalloonPlacement& p) {
    QPainterPath path;
    path.addRoundedRect(QRectF(p.body).adjusted(0, 0, -1, -1), kBalloonRadius, kBalloonRadius);
    QPolygonF tail;
    const QRect b = p.body;
    const QPointF tip = p.tailTip;
    using Side = BalloonPlacement::Side;
    switch (p.side) {
    case Side::Above: // tail leaves the bottom edge
        tail << QPointF(tip.x() - kBalloonTailHalf, b.bottom() - 1)
             << QPointF(tip.x() + kBalloonTailHalf, b.bottom() - 1) << tip;
        break;
    case Side::Below:
        tail << QPointF(tip.x() - kBalloonTailHalf, b.top() + 1)
             << QPointF(tip.x() + kBalloonTailHalf, b.top() + 1) << tip;
        break;
    case Side::Right: // balloon right of the character: tail leaves the left edge
        tail << QPointF(b.left() + 1, tip.y() - kBalloonTailHalf)
             << QPointF(b.left() + 1, tip.y() + kBalloonTailHalf) << tip;
        break;
    case Side::Left:
        tail << QPointF(b.right() - 1, tip.y() - kBalloonTailHalf)
             << QPointF(b.right() - 1, tip.y() + kBalloonTailHalf) << tip;
        break;
    }
    tail << tail.first();
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    return path.united(tailPath);
}

QColor opaque(QColor c) {
    c.setAlpha(255);
    return c;
}

} // namespace

BalloonWindow::BalloonWindow(const QString& characterId)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("AgentBalloon"));
    setWindowTitle(characterId);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBalloonStyle(model::BalloonStyle());
}

BalloonWindow::~BalloonWindow() = default;

void BalloonWindow::setBalloonStyle(const model::BalloonStyle& style, bool sizeToText) {
    style_ = style;
    sizeToText_ = sizeToText;
    QFont f;
    // The character's font first; the CJK fonts make Japanese text readable
    // when that font is not on this machine.
    QStringList families;
    if (!style.fontName.isEmpty()) {
        families << style.fontName;
    }
    families << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("Noto Sans JP")
             << QStringLiteral("IPAGothic") << QStringLiteral("VL Gothic")
             << QStringLiteral("Droid Sans Fallback") << QStringLiteral("sans-serif");
    f.setFamilies(families);
    // The height is a character height in pixels, stored negative.
    const int px = style.fontHeight == 0 ? 13 : qBound(6, std::abs(style.fontHeight), 72);
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(qBound(100, int(style.fontWeight), 900)));
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    f.setStrikeOut(style.strikeOut);
    font_ = f;
}

QString BalloonWindow::plainText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += QChar::LineSeparator;
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else if (c == u'\n') {
            out += QChar::LineSeparator;
        } else if (c == u'\t') {
            out += u' ';
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

QRect BalloonWindow::screenFor(const QRect& character) const {
    QScreen* screen = QGuiApplication::screenAt(character.center());
    if (!screen) {
        // Off every screen: the nearest one.
        qint64 best = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            const qint64 dx = std::max(
                {0, g.left() - character.center().x(), character.center().x() - g.right()});
            const qint64 dy = std::max(
                {0, g.top() - character.center().y(), character.center().y() - g.bottom()});
            const qint64 d = dx * dx + dy * dy;
            if (best < 0 || d < best) {
                best = d;
                screen = s;
            }
        }
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void BalloonWindow::showText(const QString& text, const QRect& character) {
    text_ = plainText(text);
    const QRect screen = screenFor(character);
    layout(screen);
    page_ = 0;
    revealed_ = -1;
    place(character);
    show();
    raise();
    update();
}

void BalloonWindow::layout(const QRect& screen) {
    const QFontMetrics fm(font_);
    lineHeight_ = fm.lineSpacing();
    const int perLine = qMax(8, int(style_.charsPerLine));
    int maxText = perLine * fm.averageCharWidth();
    maxText = qMin(maxText, screen.width() - kBalloonTail - 2 * kPadding - 2);
    maxText = qMax(kMinTextWidth, maxText);

    layout_ = std::make_unique<QTextLayout>(text_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QList<QTextLine> lines;
    qreal widest = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(maxText);
        widest = qMax(widest, line.naturalTextWidth());
        lines << line;
    }
    layout_->endLayout();

    // The character's lines per page, fewer when they do not fit on the
    // screen beside the tail.
    const int maxBodyHeight = screen.height() - kBalloonTail;
    const int fit = qMax(1, (maxBodyHeight - 2 * kPadding) / qMax(1, lineHeight_));
    const int perPage = qBound(1, int(style_.lines), fit);
    pages_.clear();
    for (int i = 0; i < lines.size(); ++i) {
        if (i % perPage == 0) {
            pages_.append(QList<int>());
        }
        lines[i].setPosition(QPointF(kPadding, kPadding + (i % perPage) * lineHeight_));
        pages_.last().append(i);
    }
    if (pages_.isEmpty()) {
        pages_.append(QList<int>());
    }
    int shown = 1;
    for (const QList<int>& p : pages_) {
        shown = qMax(shown, int(p.size()));
    }
    int textWidth = qBound(kMinTextWidth, int(std::ceil(widest)), maxText);
    if (!sizeToText_) {
        shown = perPage;
        textWidth = maxText;
    }
    bodySize_ = QSize(textWidth + 2 * kPadding, shown * lineHeight_ + 2 * kPadding);
}

void BalloonWindow::place(const QRect& character) {
    placement_ = placeBalloon(character, bodySize_, screenFor(character));
    setFixedSize(placement_.window.size());
    move(placement_.window.topLeft());
    updateShape();
}

void BalloonWindow::follow(const QRect& character) {
    if (!isVisible() || !layout_) {
        return;
    }
    const BalloonPlacement before = placement_;
    place(character);
    if (before.window.size() != placement_.window.size() || before.tailTip != placement_.tailTip ||
        before.side != placement_.side) {
        update();
    }
}

void BalloonWindow::updateShape() {
    // The shape follows the drawn outline exactly, drawn without smoothing so
    // that no half-transparent pixel remains at the edge.
    QImage shape(placement_.window.size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillPath(balloonPath(placement_), Qt::black);
    }
    setMask(opaqueRegion(shape));
}

void BalloonWindow::setPage(int page) {
    page = qBound(0, page, pageCount() - 1);
    if (page != page_) {
        page_ = page;
        update();
    }
}

void BalloonWindow::setRevealed(int position) {
    position = position < 0 ? -1 : qMin(position, int(text_.size()));
    if (position != revealed_) {
        revealed_ = position;
        update();
    }
}

int BalloonWindow::wordEnd(const QString& text, int position) {
    constexpr int kLongestWord = 24; // longer runs come a part at a time
    auto inWord = [](QChar c) { return c.unicode() < 0x0250 && c.isLetterOrNumber(); };
    int end = qBound(0, position, int(text.size()));
    if (end < text.size() && !inWord(text[end])) {
        return end + 1;
    }
    const int limit = qMin(int(text.size()), end + kLongestWord);
    while (end < limit && inWord(text[end])) {
        ++end;
    }
    return end;
}

int BalloonWindow::pageOfPosition(int position) const {
    if (!layout_) {
        return 0;
    }
    for (int p = 0; p < pages_.size(); ++p) {
        if (pages_[p].isEmpty()) {
            continue;
        }
        const QTextLine last = layout_->lineAt(pages_[p].last());
        if (position < last.textStart() + last.textLength()) {
            return p;
        }
    }
    return pageCount() - 1;
}

QStringList BalloonWindow::pageLines(int page) const {
    QStringList out;
    if (!layout_ || page < 0 || page >= pages_.size()) {
        return out;
    }
    for (int i : pages_[page]) {
        const QTextLine line = layout_->lineAt(i);
        out << text_.mid(line.textStart(), line.textLength());
    }
    return out;
}

void BalloonWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPainterPath path = balloonPath(placement_);
    p.fillPath(path, opaque(style_.background));
    p.setPen(QPen(opaque(style_.border), 1));
    p.drawPath(path);
    if (layout_ && page_ < pages_.size()) {
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setPen(opaque(style_.foreground));
        const QPointF origin = placement_.body.topLeft();
        for (int i : pages_[page_]) {
            const QTextLine line = layout_->lineAt(i);
            if (revealed_ >= 0 && revealed_ < line.textStart() + line.textLength()) {
                if (revealed_ <= line.textStart()) {
                    break; // not spoken yet
                }
                // Part of this line is spoken: draw up to there.
                p.save();
                const qreal x = line.cursorToX(revealed_);
                p.setClipRect(QRectF(origin.x(), origin.y() + line.y(), x, line.height()));
                line.draw(&p, origin);
                p.restore();
                break;
            }
            line.draw(&p, origin);
        }
    }
}

} // namespace agent::engine
