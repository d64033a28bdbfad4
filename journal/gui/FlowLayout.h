#pragma once
// A layout that puts its items side by side and wraps them onto the next line where the width
// runs out, as words on a page (the way of Qt's own flow layout example): a row of controls
// that stays whole on a narrow screen.
#include <QLayout>
#include <QList>
#include <QStyle>

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    // Puts the widgets in a row of their own that the flow never splits: a label and its box.
    QWidget* AddGroup(const QList<QWidget*>& widgets);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool place) const;
    int gap(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> items_;
};
