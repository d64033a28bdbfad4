/*
 * Lays out a parent's controls in lines that wrap at the available width. The layout owns its
 * items, and one routine, arrange(), does both the measuring and the placing: heightForWidth()
 * asks it for a height only, setGeometry() has it move the items. Sharing the routine keeps the
 * height promised to the parent equal to the height used. Hidden items count as empty and take
 * neither room nor spacing.
 */
#include "FlowLayout.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The items belong to the layout and QLayout does not know the list, so they are deleted here.
    // The widgets behind them are not: their parent widget owns those.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QWidget* FlowLayout::AddGroup(const QList<QWidget*>& widgets) {
    // The group is one item to the flow, which is why it cannot be split. Adding the widgets to
    // its row makes them its children, so hiding the returned group hides them all.
    auto* group = new QWidget(parentWidget());
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    addWidget(group);
    return group;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_ << item;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // QLayout's contract asks for null past the end, and loops such as the destructor's stop on
    // it.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    // Only the width matters to the wrapping, so the rectangle has no height.
    return arrange(QRect(0, 0, width, 0), false);
}

// As narrow as the widest item: every item on a line of its own.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

// All on one line.
QSize FlowLayout::sizeHint() const {
    int width = 0, height = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) {
            // The spacing goes before each item but the first: widths of 100, 50 and 80 with a
            // spacing of 6 give 242.
            width += (width > 0 ? gap(QStyle::PM_LayoutHorizontalSpacing) : 0) +
                     item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
    return QSize(width, height).grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Lays the items out in lines within the rectangle's width (placing them when asked) and
// returns the height they take. The items of a line share its height, centred in it.
int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int across = gap(QStyle::PM_LayoutHorizontalSpacing);
    const int down = gap(QStyle::PM_LayoutVerticalSpacing);
    int y = area.y();
    QList<QLayoutItem*> line;
    int lineWidth = 0, lineHeight = 0;
    auto endLine = [&] {
        int x = area.x();
        for (QLayoutItem* item : std::as_const(line)) {
            // An item wider than the area is cut to its width, but the placing below does not go
            // under the item's own minimum, so such an item may still stick out.
            const QSize size = item->sizeHint().boundedTo(QSize(area.width(), lineHeight));
            if (place)
                item->setGeometry(QRect(
                    QPoint(x, y + (lineHeight - size.height()) / 2),
                    QSize(std::max(size.width(), item->minimumSize().width()), size.height())));
            x += size.width() + across;
        }
        if (!line.isEmpty())
            y += lineHeight + down;
        line.clear();
        lineWidth = lineHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // In an area of 200 with a spacing of 6, items of 90 and 100 share a line (196), and a
        // third of 50 would need 252, so it wraps. The check for an empty line lets an item too
        // wide for the area have a line to itself instead of ending an empty one.
        if (!line.isEmpty() && lineWidth + across + size.width() > area.width())
            endLine();
        lineWidth += (line.isEmpty() ? 0 : across) + size.width();
        lineHeight = std::max(lineHeight, size.height());
        line << item;
    }
    // The last line has no following item to end it.
    endLine();
    // Each line adds the spacing below it, and the last one's is taken off: lines of 20 and 24
    // with 6 between give 56 - 6 = 50. With no lines there is none to take off.
    const int height = y - area.y() - (y > area.y() ? down : 0);
    return height + contentsMargins().top() + contentsMargins().bottom();
}

// The style's spacing between controls; styles that give none get Qt's usual six pixels.
int FlowLayout::gap(QStyle::PixelMetric metric) const {
    // A spacing set on the layout serves both directions and goes before the style's.
    if (spacing() >= 0)
        return spacing();
    const QWidget* widget = parentWidget();
    const int pixels = widget ? widget->style()->pixelMetric(metric, nullptr, widget) : -1;
    return pixels >= 0 ? pixels : 6;
}
