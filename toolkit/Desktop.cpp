/*
 * Fits windows to the screen and buttons to their captions. KeepOnScreen measures a window
 * together with its frame, has KeptWithin fit that rectangle into the screen's available area, and
 * applies what changed. GrowToCaption resizes a button in place, with a push button's size coming
 * from RoomForCaption.
 */
#include "Desktop.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

QRect KeptWithin(const QRect& frame, const QRect& area) {
    // Cut first, so that neither clamp below gets an upper bound under its lower one. In an area
    // 1920 wide from 0, a frame 400 wide at 1800 moves to 1520; one 2000 wide becomes 1920 at 0.
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::clamp(frame.x(), area.x(), area.x() + area.width() - size.width());
    const int y = std::clamp(frame.y(), area.y(), area.y() + area.height() - size.height());
    return {QPoint(x, y), size};
}

void KeepOnScreen(QWidget* window, const QMargins& assumedFrame) {
    QMargins frame = assumedFrame;
    // Without a native window, or while its margins are all zero, the assumed frame stands in.
    if (const QWindow* native = window->windowHandle(); native && !native->frameMargins().isNull())
        frame = native->frameMargins();
    // pos() is where the frame's top-left corner stands (or is to stand).
    const QRect outer(window->pos(), window->size().grownBy(frame));
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    // The centre may lie on no screen at all.
    if (!screen)
        screen = window->screen();
    const QRect kept = KeptWithin(outer, screen->availableGeometry());
    // resize() takes the size without the frame, so the margins come off again.
    if (kept.size() != outer.size())
        window->resize(kept.size().shrunkBy(frame));
    if (kept.topLeft() != outer.topLeft())
        window->move(kept.topLeft());
}

QSize RoomForCaption(const QPushButton* button) {
    const QStyle* style = button->style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    // The mnemonic's ampersand adds no width.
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
    // Widths add up, the taller part sets the height, and the button never shrinks.
    button->resize(button->size().expandedTo(
        QSize(marker.width() + gap + text.width(), std::max(marker.height(), text.height()))));
}
