/*
 * Answers questions about X windows over the xcb connection that Qt already holds. Without that
 * connection, for window 0 or when the server sends no reply, the functions return Gone, 0 or an
 * invalid size instead of failing. The window queries wait for the server's answer, so each call
 * costs the caller a round trip.
 */
#include "screensaver/ScnSaverX11.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
xcb_connection_t* Connection() {
    if (!X11Available()) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
} // namespace

bool X11Available() {
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

quint64 X11RootWindow() {
    xcb_connection_t* c = Connection();
    if (!c) {
        return 0;
    }
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem > 0 ? it.data->root : 0;
}

TXWindowState X11WindowState(quint64 window) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0) {
        return TXWindowState::Gone;
    }
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    if (!reply) {
        return TXWindowState::Gone;
    }
    const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    // xcb hands the reply over to the caller, who must free it; map_state is therefore read first.
    std::free(reply);
    return viewable ? TXWindowState::Viewable : TXWindowState::Unmapped;
}

QSize X11WindowSize(quint64 window) {
    xcb_connection_t* c = Connection();
    if (!c || window == 0) {
        return {};
    }
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), nullptr);
    if (!reply) {
        return {};
    }
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}
