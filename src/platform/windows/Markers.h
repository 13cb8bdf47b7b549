#pragma once

#include <QString>

namespace windows {

// A marker that says "this process has <kind>/<key>" to every process of the
// user, for as long as the object lives and the process runs. It is a file
// under the user's runtime folder on which the process holds a lock, so a
// process that dies (even by SIGKILL) leaves no live marker behind.
class LifetimeMarker {
public:
    LifetimeMarker(const QString& kind, const QString& key);
    ~LifetimeMarker();
    LifetimeMarker(const LifetimeMarker&) = delete;
    LifetimeMarker& operator=(const LifetimeMarker&) = delete;

    bool isPublished() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    QString path_;
};

// Number of live markers of <kind>/<key>; with otherProcessesOnly, the ones of
// this process are not counted. Stale marker files are removed on the way.
int countMarkers(const QString& kind, const QString& key, bool otherProcessesOnly);

// $XDG_RUNTIME_DIR/lumito2, or <temporary folder>/lumito2-<uid> when there is
// no private runtime folder; made with mode 0700 when absent. Empty when the
// folder is not a real folder of this user closed to others: the reason is
// then on standard error, no marker is published and none is counted.
QString markerRoot();

// A top-level window's caption, published for FindWindowA while the object lives.
class CaptionMarker {
public:
    explicit CaptionMarker(const QString& caption);
    const QString& caption() const { return caption_; }

private:
    QString caption_;
    LifetimeMarker marker_;
};

// True when a top-level window with exactly this caption exists in any process
// of the user, hidden or not (the lookup is by caption only, no window class).
bool FindWindowA(const QString& caption);

} // namespace windows
