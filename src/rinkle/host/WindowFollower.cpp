#include "WindowFollower.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace rinkle::host {

struct WindowFollower::X {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t netWmName = 0, utf8 = 0, netClientList = 0, netActive = 0;
    // Search in flight.
    bool searching = false;
    bool haveAtoms = false;
    xcb_intern_atom_cookie_t atomCookies[4]{};
    xcb_query_tree_cookie_t tree{};
    xcb_get_property_cookie_t clients{};
    struct Candidate {
        xcb_window_t w;
        xcb_get_property_cookie_t netName, name;
    };
    std::vector<Candidate> candidates;
    int searchStage = 0;
    // Tracking in flight.
    bool tracking = false;
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t active{};

    ~X() {
        if (c) {
            xcb_disconnect(c);
        }
    }
};

namespace {

QString propertyText(xcb_get_property_reply_t* r) {
    if (!r || r->format != 8) {
        return QString();
    }
    const int len = xcb_get_property_value_length(r);
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)), len);
}

// Polls a reply: true when it is there (reply or error), false while pending.
template <class Reply, class Cookie> bool poll(xcb_connection_t* c, Cookie cookie, Reply** out) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(c, cookie.sequence, &reply, &error)) {
        return false;
    }
    *out = static_cast<Reply*>(reply);
    std::free(error);
    return true;
}

} // namespace

WindowFollower::WindowFollower(const QString& caption, QObject* parent)
    : QObject(parent), caption_(caption), x_(std::make_unique<X>()) {
    if (caption_.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        return;
    }
    int screenNo = 0;
    x_->c = xcb_connect(nullptr, &screenNo);
    if (!x_->c || xcb_connection_has_error(x_->c)) {
        if (x_->c) {
            xcb_disconnect(x_->c);
            x_->c = nullptr;
        }
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x_->c));
    for (int i = 0; i < screenNo && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    x_->root = it.data ? it.data->root : 0;
    const char* names[4] = {"_NET_WM_NAME", "UTF8_STRING", "_NET_CLIENT_LIST",
                            "_NET_ACTIVE_WINDOW"};
    for (int i = 0; i < 4; ++i) {
        x_->atomCookies[i] = xcb_intern_atom(x_->c, 0, uint16_t(strlen(names[i])), names[i]);
    }
    xcb_flush(x_->c);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &WindowFollower::tick);
    timer_.start();
}

WindowFollower::~WindowFollower() = default;

void WindowFollower::tick() {
    X& x = *x_;
    if (!x.c || xcb_connection_has_error(x.c)) {
        timer_.stop();
        return;
    }
    if (!x.haveAtoms) {
        xcb_atom_t* targets[4] = {&x.netWmName, &x.utf8, &x.netClientList, &x.netActive};
        for (int i = 0; i < 4; ++i) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(x.c, x.atomCookies[i].sequence, &reply, &error)) {
                return; // not yet
            }
            auto* r = static_cast<xcb_intern_atom_reply_t*>(reply);
            *targets[i] = r ? r->atom : 0;
            x.atomCookies[i].sequence = 0;
            std::free(r);
            std::free(error);
        }
        x.haveAtoms = true;
    }
    if (window_ == 0) {
        if (!x.searching) {
            startSearch();
        } else {
            collectSearch();
        }
    } else if (!x.tracking) {
        startTrack();
    } else {
        collectTrack();
    }
}

void WindowFollower::startSearch() {
    X& x = *x_;
    x.searching = true;
    x.searchStage = 0;
    x.candidates.clear();
    x.tree = xcb_query_tree(x.c, x.root);
    x.clients = xcb_get_property(x.c, 0, x.root, x.netClientList, XCB_ATOM_WINDOW, 0, 4096);
    xcb_flush(x.c);
}

void WindowFollower::collectSearch() {
    X& x = *x_;
    if (x.searchStage == 0) {
        // Both the tree and the client list must be in before asking names.
        void* treeReply = nullptr;
        void* listReply = nullptr;
        xcb_generic_error_t* e1 = nullptr;
        xcb_generic_error_t* e2 = nullptr;
        if (x.tree.sequence && !xcb_poll_for_reply(x.c, x.tree.sequence, &treeReply, &e1)) {
            return;
        }
        x.tree.sequence = 0;
        std::vector<xcb_window_t> windows;
        if (auto* t = static_cast<xcb_query_tree_reply_t*>(treeReply)) {
            const xcb_window_t* kids = xcb_query_tree_children(t);
            windows.assign(kids, kids + xcb_query_tree_children_length(t));
        }
        std::free(treeReply);
        std::free(e1);
        if (x.clients.sequence && !xcb_poll_for_reply(x.c, x.clients.sequence, &listReply, &e2)) {
            // The tree is taken; wait for the list on the next tick.
            x.candidates.clear();
            for (xcb_window_t w : windows) {
                x.candidates.push_back({w, {}, {}});
            }
            x.searchStage = 1;
            return;
        }
        x.clients.sequence = 0;
        if (auto* l = static_cast<xcb_get_property_reply_t*>(listReply)) {
            if (l->format == 32) {
                const auto* ws = static_cast<const xcb_window_t*>(xcb_get_property_value(l));
                windows.insert(windows.end(), ws, ws + xcb_get_property_value_length(l) / 4);
            }
        }
        std::free(listReply);
        std::free(e2);
        x.candidates.clear();
        for (xcb_window_t w : windows) {
            x.candidates.push_back({w, {}, {}});
        }
        x.searchStage = 2;
    }
    if (x.searchStage == 1) {
        void* listReply = nullptr;
        xcb_generic_error_t* e = nullptr;
        if (!xcb_poll_for_reply(x.c, x.clients.sequence, &listReply, &e)) {
            return;
        }
        x.clients.sequence = 0;
        if (auto* l = static_cast<xcb_get_property_reply_t*>(listReply)) {
            if (l->format == 32) {
                const auto* ws = static_cast<const xcb_window_t*>(xcb_get_property_value(l));
                for (int i = 0; i < xcb_get_property_value_length(l) / 4; ++i) {
                    x.candidates.push_back({ws[i], {}, {}});
                }
            }
        }
        std::free(listReply);
        std::free(e);
        x.searchStage = 2;
    }
    if (x.searchStage == 2) {
        for (auto& c : x.candidates) {
            c.netName = xcb_get_property(x.c, 0, c.w, x.netWmName, x.utf8, 0, 256);
            c.name = xcb_get_property(x.c, 0, c.w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256);
        }
        xcb_flush(x.c);
        x.searchStage = 3;
        return;
    }
    // Stage 3: names. Replies come in order; wait for the last one.
    if (!x.candidates.empty()) {
        void* last = nullptr;
        xcb_generic_error_t* e = nullptr;
        if (!xcb_poll_for_reply(x.c, x.candidates.back().name.sequence, &last, &e)) {
            return;
        }
        std::free(e);
        auto* lastReply = static_cast<xcb_get_property_reply_t*>(last);
        xcb_window_t match = 0;
        for (size_t i = 0; i < x.candidates.size(); ++i) {
            auto& c = x.candidates[i];
            xcb_get_property_reply_t* net = nullptr;
            xcb_get_property_reply_t* plain = nullptr;
            poll(x.c, c.netName, &net);
            if (i + 1 == x.candidates.size()) {
                plain = lastReply;
            } else {
                poll(x.c, c.name, &plain);
            }
            QString title = propertyText(net);
            if (title.isEmpty()) {
                title = propertyText(plain);
            }
            std::free(net);
            std::free(plain);
            if (!match && !title.isEmpty() && title.contains(caption_, Qt::CaseInsensitive)) {
                match = c.w;
            }
        }
        window_ = match;
    }
    x.candidates.clear();
    x.searching = false;
}

void WindowFollower::startTrack() {
    X& x = *x_;
    x.tracking = true;
    x.geometry = xcb_get_geometry(x.c, window_);
    x.origin = xcb_translate_coordinates(x.c, window_, x.root, 0, 0);
    x.active = xcb_get_property(x.c, 0, x.root, x.netActive, XCB_ATOM_WINDOW, 0, 1);
    xcb_flush(x.c);
}

void WindowFollower::collectTrack() {
    X& x = *x_;
    void* activeReply = nullptr;
    xcb_generic_error_t* e = nullptr;
    if (!xcb_poll_for_reply(x.c, x.active.sequence, &activeReply, &e)) {
        return; // the last of the three
    }
    std::free(e);
    xcb_get_geometry_reply_t* g = nullptr;
    xcb_translate_coordinates_reply_t* o = nullptr;
    poll(x.c, x.geometry, &g);
    poll(x.c, x.origin, &o);
    x.tracking = false;
    if (!g || !o) {
        // The window is gone: look for it again.
        std::free(g);
        std::free(o);
        std::free(activeReply);
        window_ = 0;
        geometry_ = QRect();
        wasActive_ = false;
        return;
    }
    const QRect now(o->dst_x, o->dst_y, g->width, g->height);
    bool active = false;
    if (auto* a = static_cast<xcb_get_property_reply_t*>(activeReply)) {
        if (a->format == 32 && xcb_get_property_value_length(a) >= 4) {
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(a)) == window_;
        }
    }
    std::free(g);
    std::free(o);
    std::free(activeReply);
    const QRect before = geometry_;
    geometry_ = now;
    if (before.isNull() || before.topLeft() != now.topLeft()) {
        Q_EMIT moved(now);
    }
    if (!before.isNull() && before.size() != now.size()) {
        Q_EMIT resized(now);
    }
    if (active && !wasActive_) {
        Q_EMIT activated(now);
    }
    wasActive_ = active;
}

} // namespace rinkle::host
