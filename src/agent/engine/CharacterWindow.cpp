#include "CharacterWindow.h"

#include "FrameRenderer.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

namespace agent::engine {

CharacterWindow::CharacterWindow(const QString& characterId, QSize size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("AgentCharacter"));
    setWindowTitle(characterId);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(size.expandedTo(QSize(1, 1)));
    // An empty shape would mean "no shape": start with one pixel until a frame comes.
    shape_ = QRegion(0, 0, 1, 1);
    setMask(shape_);
}

CharacterWindow::~CharacterWindow() = default;

void CharacterWindow::setFrame(const QImage& image, qint64 dueMs) {
    frame_ = image;
    frameDue_ = dueMs;
    scaledDpr_ = 0;
    QRegion region = opaqueRegion(image);
    if (region.isEmpty()) {
        // Nothing to show; a window needs some shape, so keep one pixel (a
        // transparent one) rather than the whole rectangle.
        region = QRegion(0, 0, 1, 1);
    }
    if (region != shape_) {
        shape_ = region;
        setMask(shape_);
    }
    update();
}

void CharacterWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (frame_.isNull()) {
        p.fillRect(rect(), Qt::transparent);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    if (qFuzzyCompare(dpr, 1.0)) {
        p.drawImage(0, 0, frame_);
    } else {
        if (scaledDpr_ != dpr) {
            // Each character pixel becomes a block of device pixels: no smoothing.
            scaled_ =
                frame_.scaled(QSize(qRound(frame_.width() * dpr), qRound(frame_.height() * dpr)),
                              Qt::IgnoreAspectRatio, Qt::FastTransformation);
            scaled_.setDevicePixelRatio(dpr);
            scaledDpr_ = dpr;
        }
        p.drawImage(0, 0, scaled_);
    }
    p.end();
    if (onPainted) {
        onPainted(frameDue_);
    }
}

void CharacterWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressGlobal_ = global;
        grabOffset_ = global - pos();
    } else if (event->button() == Qt::RightButton) {
        if (dragging_) {
            endDrag(event->modifiers(), global);
        }
        pressed_ = false;
        if (onContextMenu) {
            onContextMenu(global);
        }
    }
    event->accept();
}

void CharacterWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere: never keep the character on the pointer.
        if (dragging_) {
            endDrag(event->modifiers(), global);
        }
        pressed_ = false;
        return;
    }
    if (!pressed_) {
        return;
    }
    if (!dragging_) {
        if ((global - pressGlobal_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        dragging_ = true;
        if (onDragStart) {
            onDragStart(event->modifiers(), pressGlobal_);
        }
    }
    // Placed from the pointer's screen position, not from the position inside
    // the window (which changes as the window moves): no jitter.
    const QPoint topLeft = global - grabOffset_;
    if (onDragMove) {
        onDragMove(topLeft);
    } else {
        move(topLeft);
    }
    event->accept();
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        if (dragging_) {
            endDrag(event->modifiers(), event->globalPosition().toPoint());
        }
    }
    event->accept();
}

void CharacterWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The second press of a double-click may also start a drag.
        pressed_ = true;
        pressGlobal_ = event->globalPosition().toPoint();
        grabOffset_ = pressGlobal_ - pos();
    }
    if (onDoubleClick) {
        onDoubleClick(event->button(), event->modifiers(), event->globalPosition().toPoint());
    }
    event->accept();
}

void CharacterWindow::hideEvent(QHideEvent* event) {
    if (dragging_) {
        endDrag(QGuiApplication::keyboardModifiers(), QCursor::pos());
    }
    pressed_ = false;
    QWidget::hideEvent(event);
}

bool CharacterWindow::event(QEvent* event) {
    if (event->type() == QEvent::UngrabMouse && dragging_) {
        endDrag(QGuiApplication::keyboardModifiers(), QCursor::pos());
        pressed_ = false;
    }
    if (event->type() == QEvent::ScreenChangeInternal) {
        update(); // the paint scales the frame again when the pixel ratio changed
    }
    return QWidget::event(event);
}

void CharacterWindow::endDrag(Qt::KeyboardModifiers mods, QPoint global) {
    dragging_ = false;
    if (onDragEnd) {
        onDragEnd(mods, global);
    }
}

} // namespace agent::engine
