#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace agent::engine {

// The window of one character: frameless, always on top, a tool window (no
// taskbar entry), never taking the keyboard focus. Its shape is the frame's
// opaque pixels, so it shows only the character and takes the mouse only on
// its visible pixels: clicks on transparent pixels reach the window below.
// The shape also keeps it right without a compositing manager (the window
// is translucent where one runs). Frames are scaled to the screen's device
// pixel ratio pixel by pixel, without smoothing.
//
// Mouse input is reported through the callbacks: a left drag moves the window
// with the pointer (relative to where it was grabbed) and reports its start
// and end; a double-click and a right press are reported with the pointer's
// screen position.
class CharacterWindow : public QWidget {
    Q_OBJECT
public:
    CharacterWindow(const QString& characterId, QSize size);
    ~CharacterWindow() override;

    // Shows a new frame (an image of the window's size) with its due time,
    // which the paint observer receives.
    void setFrame(const QImage& image, qint64 dueMs = -1);
    const QImage& frame() const { return frame_; }
    // The region the window's shape is set to (in window coordinates).
    const QRegion& shape() const { return shape_; }

    bool isDragging() const { return dragging_; }

    // Input, in screen coordinates (device-independent pixels).
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> onDoubleClick;
    std::function<void(Qt::KeyboardModifiers, QPoint)> onDragStart;
    std::function<void(QPoint topLeft)> onDragMove;
    std::function<void(Qt::KeyboardModifiers, QPoint)> onDragEnd;
    std::function<void(QPoint)> onContextMenu;
    // Called after each paint with the due time of the frame painted.
    std::function<void(qint64 dueMs)> onPainted;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void endDrag(Qt::KeyboardModifiers mods, QPoint global);

    QImage frame_;
    QImage scaled_;
    qreal scaledDpr_ = 0;
    QRegion shape_;
    qint64 frameDue_ = -1;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressGlobal_;
    QPoint grabOffset_;
};

} // namespace agent::engine
