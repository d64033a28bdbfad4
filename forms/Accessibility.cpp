// What a screen reader is told of the windows: the controls' roles, a window's controls in
// reading order without the hidden ones, which labels name which controls, and pictures that
// go off screen as later ones cover them.
#include "Forms.h"

#include <QAccessibleWidget>
#include <algorithm>

// A screen reader keeps what it was told is on screen: the pictures below this one go off
// screen, or come back, as it comes or goes.
void TImage::announceBelow() {
    if (!QAccessible::isActive() || !parentWidget())
        return;
    for (QObject* sibling : parentWidget()->children()) {
        if (sibling == this)
            break;
        auto* below = qobject_cast<TImage*>(sibling);
        if (below && !below->isHidden()) {
            QAccessibleEvent event(below, below->CoveredAtTop() ? QAccessible::ObjectHide
                                                                : QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QList<QWidget*> TLabel::LabelFor() const {
    QList<QWidget*> controls;
    for (const QPointer<QWidget>& control : labelFor_)
        if (control)
            controls.append(control);
    return controls;
}

namespace {

// A window's controls as a reader meets them: in lines from top to bottom, left to right
// within a line. A line is the tallest control that starts it and whatever begins beside it.
// Creation order would put the question's options before the pictures that ask it. Hidden
// controls are left out: what is not there is not read.
QWidgetList readingOrder(const QWidget* parent) {
    QWidgetList controls;
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control && !control->isWindow() && !control->isHidden())
            controls.append(control);
    }
    std::stable_sort(controls.begin(), controls.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), -a->height()) < std::pair(b->y(), -b->height());
    });
    for (auto line = controls.begin(); line != controls.end();) {
        const int bottom = (*line)->geometry().bottom();
        auto end = line + 1;
        while (end != controls.end() && (*end)->y() <= bottom)
            ++end;
        std::stable_sort(line, end, [](const QWidget* a, const QWidget* b) {
            return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y());
        });
        line = end;
    }
    return controls;
}

class AccessibleControls : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return int(readingOrder(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList controls = readingOrder(widget());
        if (index < 0 || index >= controls.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(controls.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(readingOrder(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
    }
};

// A picture that later ones cover is not on screen, though its control is shown.
class AccessiblePicture : public QAccessibleWidget {
public:
    explicit AccessiblePicture(TImage* picture)
        : QAccessibleWidget(picture, QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override {
        const QString own = QAccessibleWidget::text(kind);
        if (own.isEmpty() && (kind == QAccessible::Name || kind == QAccessible::Description))
            return static_cast<const TImage*>(widget())->SpokenText();
        return own;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (static_cast<const TImage*>(widget())->CoveredAtTop())
            state.offscreen = true;
        return state;
    }
};

// A label reads its caption as it stands, and says which controls it names: a screen reader
// speaks a label that names nothing as loose text of the window.
class AccessibleLabel : public QAccessibleWidget {
public:
    explicit AccessibleLabel(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            for (QWidget* control : static_cast<const TLabel*>(widget())->LabelFor())
                if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(control))
                    found.append({named, QAccessible::Labelled});
        }
        return found;
    }
};

QAccessibleInterface* accessibleRole(const QString& className, QObject* object) {
    const auto is = [&className](const QMetaObject& meta) {
        return className == QLatin1StringView(meta.className());
    };
    auto* widget = qobject_cast<QWidget*>(object);
    if (is(TImage::staticMetaObject))
        return new AccessiblePicture(static_cast<TImage*>(widget));
    if (is(TLabel::staticMetaObject))
        return new AccessibleLabel(static_cast<TLabel*>(widget));
    if (is(TForm::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (is(TClientArea::staticMetaObject) || is(TPanel::staticMetaObject))
        return new AccessibleControls(widget);
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    static const bool installed = (QAccessible::installFactory(accessibleRole), true);
    Q_UNUSED(installed);
}
