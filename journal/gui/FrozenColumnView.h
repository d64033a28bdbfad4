#pragma once
// A table whose one column stays in place at its left edge while the others scroll sideways:
// a second view over the same model and selection, laid over the first and showing that
// column alone (the way of Qt's own frozen column example).
#include <QTableView>

class FrozenColumnView : public QTableView {
    Q_OBJECT

public:
    FrozenColumnView(int frozenColumn, QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // The view that holds the column in place.
    QTableView* FrozenView() const { return frozen_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;

private:
    void placeFrozen();
    void showOnlyFrozenColumn();

    QTableView* frozen_;
    int column_;
};
