#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <memory>

namespace rinkle::host {

// Follows a desktop window found by its caption (a part of the title, without
// regard to case) on the X server of $DISPLAY, as a server set's "window". It
// reports where the window is, and when it moves, changes size or becomes the
// active window. Every X request is sent without waiting and its reply is
// collected on a later tick, so the event loop never blocks on the X server.
// Without an X server (or on a Wayland session without XWayland) it finds
// nothing and reports nothing.
class WindowFollower : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;

    explicit WindowFollower(const QString& caption, QObject* parent = nullptr);
    ~WindowFollower() override;

    bool found() const { return window_ != 0; }
    // Where the window is on the screen, in pixels (empty until found).
    QRect geometry() const { return geometry_; }

Q_SIGNALS:
    void moved(const QRect& geometry);
    void resized(const QRect& geometry);
    void activated(const QRect& geometry);

private:
    struct X;
    void tick();
    void startSearch();
    void collectSearch();
    void startTrack();
    void collectTrack();

    QString caption_;
    std::unique_ptr<X> x_;
    QTimer timer_;
    quint32 window_ = 0;
    QRect geometry_;
    bool wasActive_ = false;
};

} // namespace rinkle::host
