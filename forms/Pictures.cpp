// The pictures: decoded at their box's size only as far down as they show, the next page's
// decoded ahead while the event loop is idle, and their pixels let go once covered.
#include "Forms.h"

#include "Jpeg.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::SetJpeg(const uchar* bytes, qsizetype size) {
    data_ = bytes;
    size_ = size;
    scaled_ = QImage();
    box_ = QSize();
    failed_ = false;
}

QRegion TImage::uncovered(const QList<TImage*>& shownToo) const {
    QRegion shown(rect());
    const QWidget* parent = parentWidget();
    if (!parent)
        return shown;
    shown &= QRect(-pos(), parent->size());
    // Siblings created later lie above; a picture paints every pixel of its box.
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<TImage*>(this)) + 1; i < siblings.size(); ++i) {
        auto* above = qobject_cast<TImage*>(siblings.at(i));
        if (above && (!above->isHidden() || shownToo.contains(above)))
            shown -= above->geometry().translated(-pos());
    }
    return shown;
}

void TImage::releaseHiddenBelow() {
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    for (QObject* sibling : parent->children()) {
        if (sibling == this)
            break;
        auto* below = qobject_cast<TImage*>(sibling);
        if (below && !below->scaled_.isNull() && below->uncovered().isEmpty()) {
            below->scaled_ = QImage();
            below->box_ = QSize();
        }
    }
}

void TImage::decodeDownTo(int bottom) {
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * ratio).toSize();
    const int rows = std::min(device.height(), int(std::ceil(bottom * ratio)));
    // No row to show (later pictures cover it all) is nothing to decode, and no failure.
    if (failed_ || rows <= 0 || (box_ == device && scaled_.height() >= rows))
        return;
    scaled_ = jpeg::DecodeToBox(data_, size_, device, rows);
    box_ = device;
    failed_ = scaled_.isNull();
    ++decodes_;
}

void TImage::decodeNextLater() {
    QList<QPointer<TImage>> pending;
    for (TImage* next : std::as_const(next_)) {
        if (!next->queued_ && !next->Decoded() && !next->failed_) {
            next->queued_ = true;
            pending << next;
        }
    }
    decodeLater(next_, pending);
}

void TImage::decodeLater(const QList<TImage*>& page, QList<QPointer<TImage>> pending) {
    while (!pending.isEmpty() && !pending.front())
        pending.removeFirst();
    if (pending.isEmpty())
        return;
    TImage* first = pending.takeFirst();
    // Queued, so it runs once the frame being painted is out; the rest wait for the next
    // turn, and input that came meanwhile goes first.
    QMetaObject::invokeMethod(
        first,
        [first, page, pending] {
            first->queued_ = false;
            first->decodeDownTo(first->uncovered(page).boundingRect().bottom() + 1);
            decodeLater(page, pending);
        },
        Qt::QueuedConnection);
}

void TImage::paintEvent(QPaintEvent* event) {
    // Pictures of the previous page go before this one takes memory of its own.
    releaseHiddenBelow();
    const qreal ratio = devicePixelRatioF();
    // Down to the lowest row that can show, and never less than what is being painted.
    decodeDownTo(std::max(uncovered().boundingRect().bottom(), event->rect().bottom()) + 1);
    decodeNextLater();
    QPainter painter(this);
    if (failed_) {
        // A damaged picture leaves blank paper rather than stale pixels.
        painter.fillRect(rect(), Qt::white);
        return;
    }
    scaled_.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint(0, 0), scaled_);
}

bool TImage::CoveredAtTop() const {
    return !uncovered().intersects(QRect(0, 0, width(), 1));
}

void TImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    announceBelow();
}

void TImage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    announceBelow();
}
