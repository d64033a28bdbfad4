/*
 * A table whose one column stays in sight while the others scroll sideways. A second table view
 * lies on top of the first, shows just that column, and shares its model and selection. Signals
 * keep the two alike in row heights, column width, vertical position and sort mark, while
 * placeFrozen() fits the copy over the real column after each change of size. Keyboard focus stays
 * with the main table, so cursor moves and scrolling are adjusted there.
 */
#include "FrozenColumnView.h"

#include <QHeaderView>
#include <QScrollBar>

// The copy is a child of this view, not of its viewport: it is deleted with the view and does not
// move when the contents scroll.
FrozenColumnView::FrozenColumnView(int frozenColumn, QWidget* parent)
    : QTableView(parent), frozen_(new QTableView(this)), column_(frozenColumn) {
    frozen_->setObjectName(QStringLiteral("frozenColumn"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    // The width follows the main table's column, so the copy's own header must not let it be
    // dragged.
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    // Screen readers meet the column in the table itself; the copy on top is only drawn.
    frozen_->setAccessibleName(QStringLiteral("Ученики, закреплённый столбец"));
    // The viewport is a child widget as well and would otherwise be able to cover the copy.
    viewport()->stackUnder(frozen_);
    // Both views must scroll by pixels: the scroll bars pass their values to each other, and a
    // value counted in rows would mean another place in the other view.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical == column_) {
                    frozen_->setColumnWidth(column_, size);
                    placeFrozen();
                }
            });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { frozen_->setRowHeight(logical, size); });
    // Linked both ways, so that the wheel works over either part. The signals do not go round for
    // ever: setting a bar to the value it already has emits nothing.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // A click on the frozen column's title sorts the table as a click on its own would.
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        // A new column starts ascending, and a second click on the same one turns the order round.
        // Sorting goes through the main table, whose header then reports the change and so updates
        // the mark on the copy.
        const bool ascending = horizontalHeader()->sortIndicatorSection() != logical ||
                               horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
        if (isSortingEnabled())
            sortByColumn(logical, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int logical, Qt::SortOrder order) {
                frozen_->horizontalHeader()->setSortIndicatorShown(logical == column_);
                frozen_->horizontalHeader()->setSortIndicator(logical, order);
            });
}

void FrozenColumnView::setModel(QAbstractItemModel* model) {
    // The order matters: setting a model gives a view a new selection model, so the shared one can
    // be handed over only after both views have the model.
    QTableView::setModel(model);
    frozen_->setModel(model);
    frozen_->setSelectionModel(selectionModel());
    // The column stands first, in both views.
    horizontalHeader()->moveSection(horizontalHeader()->visualIndex(column_), 0);
    frozen_->horizontalHeader()->moveSection(frozen_->horizontalHeader()->visualIndex(column_), 0);
    frozen_->horizontalHeader()->setSectionsClickable(true);
    // A reset or an inserted column can bring columns into the copy that it should not show, so
    // the hiding is done again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showOnlyFrozenColumn(); });
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { showOnlyFrozenColumn(); });
    showOnlyFrozenColumn();
}

void FrozenColumnView::showOnlyFrozenColumn() {
    const int columns = model() ? model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column)
        frozen_->setColumnHidden(column, column != column_);
    // Width, selection behaviour and elision are copied from the main table at this moment; a
    // later change of the last two reaches the copy with the next call.
    frozen_->setColumnWidth(column_, columnWidth(column_));
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setTextElideMode(textElideMode());
    placeFrozen();
}

void FrozenColumnView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozen();
}

void FrozenColumnView::updateGeometries() {
    QTableView::updateGeometries();
    // The base class first settles the headers and scroll bars, from which the copy's place is
    // then worked out.
    placeFrozen();
}

void FrozenColumnView::placeFrozen() {
    // The copy starts right of the row header and covers the column title too, ending above the
    // horizontal scroll bar. With a row header 30 wide, a frame of 1, a viewport 300 high and a
    // title row of 24, it stands at (31, 1) and is 324 high.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(),
                         columnWidth(column_), viewport()->height() + horizontalHeader()->height());
    frozen_->setVisible(model() && !isColumnHidden(column_));
}

QModelIndex FrozenColumnView::moveCursor(CursorAction cursorAction,
                                         Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Moving left onto a cell under the frozen column scrolls it into sight beside it.
    if (cursorAction == MoveLeft && current.column() != column_ &&
        visualRect(current).left() < frozen_->columnWidth(column_)) {
        // The difference is negative and scrolls back by just the hidden part: a cell at 40 under
        // a frozen column 150 wide gives -110, and then begins at 150.
        const int by = visualRect(current).left() - frozen_->columnWidth(column_);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + by);
    }
    return current;
}

void FrozenColumnView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A cell of the frozen column is always in sight sideways: only its row needs scrolling to.
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    // The real column stands at the far left, so the base class may scroll all the way there: from
    // 400 to 0, say. Putting the value back keeps the other columns where the user left them.
    if (index.column() == column_)
        horizontalScrollBar()->setValue(sideways);
}
