#include "Desktop.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <xcb/xcb.h>

QRect KeptWithin(const QRect& frame, const QRect& area) {
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::clamp(frame.x(), area.x(), area.x() + area.width() - size.width());
    const int y = std::clamp(frame.y(), area.y(), area.y() + area.height() - size.height());
    return {QPoint(x, y), size};
}

void KeepOnScreen(QWidget* window, const QMargins& assumedFrame) {
    QMargins frame = assumedFrame;
    if (const QWindow* native = window->windowHandle(); native && !native->frameMargins().isNull())
        frame = native->frameMargins();
    // pos() is where the frame's top-left corner stands (or is to stand).
    const QRect outer(window->pos(), window->size().grownBy(frame));
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = window->screen();
    const QRect kept = KeptWithin(outer, screen->availableGeometry());
    if (kept.size() != outer.size())
        window->resize(kept.size().shrunkBy(frame));
    if (kept.topLeft() != outer.topLeft())
        window->move(kept.topLeft());
}

namespace {

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

void KeepOffTaskBar(QWidget* window) {
    // Only on an X server: the offscreen platform answers for X11 too, with no connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return;
    xcb_connection_t* connection = x11->connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = atomNamed(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = atomNamed(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    // On a window about to be mapped the property is the request; Qt adds its own states to
    // it when it maps the window. The window manager drops it when the window is hidden.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    bool present = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const auto* end = atoms + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t);
        present = std::find(atoms, end, skip) != end;
    }
    free(reply);
    if (!present)
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &skip);
}

void PreferX11BesideWayland() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

QSize RoomForCaption(const QPushButton* button) {
    const QStyle* style = button->style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    return button->size().expandedTo(
        QSize(text.width() + 2 * (frame + margin), text.height() + 2 * frame));
}

void GrowToCaption(QAbstractButton* button) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        button->resize(RoomForCaption(push));
        return;
    }
    // A radio button: its marker, the gap and its caption side by side.
    const QStyle* style = button->style();
    const QSize marker(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button),
                       style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, button));
    const int gap = style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    button->resize(button->size().expandedTo(
        QSize(marker.width() + gap + text.width(), std::max(marker.height(), text.height()))));
}
