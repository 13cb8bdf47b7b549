// A server set that follows a desktop window: an Xvfb started here, and a
// window made and moved through the X protocol as another program would.
#include "HostRecorder.h"

#include <QProcess>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

using namespace lm2test;
using rinkle::host::IrcHost;

namespace {

class XvfbDisplay {
public:
    bool start() {
        proc_.setProgram(QStringLiteral("Xvfb"));
        proc_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        proc_.start();
        if (!waitUntil([&] { return proc_.canReadLine() || proc_.state() == QProcess::NotRunning; },
                       60000)) {
            return false;
        }
        const QByteArray number = proc_.readLine().trimmed();
        if (number.isEmpty()) {
            return false;
        }
        old_ = qgetenv("DISPLAY");
        hadOld_ = qEnvironmentVariableIsSet("DISPLAY");
        qputenv("DISPLAY", ":" + number);
        return true;
    }
    ~XvfbDisplay() {
        if (hadOld_) {
            qputenv("DISPLAY", old_);
        } else {
            qunsetenv("DISPLAY");
        }
        proc_.terminate();
        waitUntil([&] { return proc_.state() == QProcess::NotRunning; }, 10000);
    }

private:
    QProcess proc_;
    QByteArray old_;
    bool hadOld_ = false;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

TEST(WindowFollow, MoveSizeAndActivationOfTheConfiguredWindow) {
    FreshSettings xdg;
    XvfbDisplay display;
    ASSERT_TRUE(display.start());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // An unrelated window first, then the one to follow.
    for (const char* title : {"Some editor", "Terminal - WeeChat 3.8"}) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 80, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(title)), title);
        xcb_map_window(c, w);
    }
    xcb_flush(c);
    const xcb_window_t followed = xcb_generate_id(c) - 1; // the last id handed out

    writeServerSets("[net]\nhost = 127.0.0.1\nwindow = weechat\n[plain]\nhost = 127.0.0.1\n");
    IrcHost host;
    HostRecorder rec(host);
    bindLikeTheBridge(host);
    QList<qint32> data(6, 0);
    qint32 param = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            host.GetInfo(1, QStringLiteral("WINDOW"), param, data);
            return data[1] == 100 && data[2] == 80;
        },
        30000))
        << rec.dump().toStdString();
    ASSERT_TRUE(rec.waitFor("RINKLE net|MOVE|0|100|80|740|560"));

    const uint32_t pos[] = {300, 200};
    xcb_configure_window(c, followed, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, pos);
    xcb_flush(c);
    ASSERT_TRUE(rec.waitFor("RINKLE net|MOVE|0|300|200|940|680")) << rec.dump().toStdString();
    const uint32_t size[] = {800, 600};
    xcb_configure_window(c, followed, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c);
    ASSERT_TRUE(rec.waitFor("RINKLE net|SIZE|0|300|200|1100|800")) << rec.dump().toStdString();
    // A window manager would set the active window; here we do it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom(c, "_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &followed);
    xcb_flush(c);
    ASSERT_TRUE(rec.waitFor("RINKLE net|ACTIVEWINDOW|0|300|200|1100|800"))
        << rec.dump().toStdString();
    host.GetInfo(1, QStringLiteral("WINDOW"), param, data);
    EXPECT_EQ(data[1], 300);
    EXPECT_EQ(data[2], 200);
    // A set without a window gives 0, 0 and raises nothing.
    host.GetInfo(2, QStringLiteral("WINDOW"), param, data);
    EXPECT_EQ(data[1], 0);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(rec.count(QStringLiteral("RINKLE plain|")), 0);
    xcb_disconnect(c);
}

} // namespace
