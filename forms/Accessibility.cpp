// What a screen reader is told of the windows: the controls' roles, a window's controls in
// reading order without the hidden ones, which labels name which controls, and pictures that
// go off screen as later ones cover them.
#include "Forms.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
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
// controls are left out: what is not there is not read; so are option buttons, which are
// read inside the caption box they answer.
QWidgetList readingOrder(const QWidget* parent) {
    QWidgetList controls;
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        const auto* option = qobject_cast<TRadioButton*>(child);
        if (control && !control->isWindow() && !control->isHidden() && !(option && option->Group()))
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
            return static_cast<const TImage*>(widget())->Spoken();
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

// A caption box is named by its caption and its spoken text (the question it asks), and
// holds the option buttons that answer it: a screen reader that comes to an option from
// elsewhere names the box first, and one asked where it is names the box.
class AccessibleGroup : public QAccessibleWidget {
public:
    explicit AccessibleGroup(TGroupBox* box) : QAccessibleWidget(box, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override {
        QString own = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name)
            return own;
        if (own.isEmpty())
            own = box()->title();
        const QString spoken = box()->Spoken();
        return spoken.isEmpty() ? own : own + QStringLiteral(". ") + spoken;
    }
    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<TRadioButton*> members = shown();
        if (index < 0 || index >= members.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(members.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(shown().indexOf(qobject_cast<TRadioButton*>(child->object())));
    }

private:
    const TGroupBox* box() const { return static_cast<const TGroupBox*>(widget()); }
    QList<TRadioButton*> shown() const {
        QList<TRadioButton*> members = box()->Members();
        members.removeIf([](const TRadioButton* button) { return button->isHidden(); });
        return members;
    }
};

// An option button: named by its spoken text (the option it gives) where it has one, read
// inside its caption box, whose caption it also carries as its description.
class AccessibleOption : public QAccessibleWidget {
public:
    explicit AccessibleOption(TRadioButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAccessibleInterface* parent() const override {
        if (TGroupBox* group = button()->Group())
            return QAccessible::queryAccessibleInterface(group);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString spoken = button()->Spoken();
            if (!spoken.isEmpty())
                return spoken;
            const QString own = QAccessibleWidget::text(kind);
            return own.isEmpty() ? QString(button()->text()).remove(u'&') : own;
        }
        const QString own = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Description && own.isEmpty() && button()->Group())
            return button()->Group()->title();
        return own;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction()) {
            if (button()->isEnabled())
                button()->toggle();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    TRadioButton* button() const { return static_cast<TRadioButton*>(widget()); }
};

// A one-line edit box as Qt exposes it, but for its text attributes: Qt reports a run of no
// characters at every offset, and Orca, which splits the text it reads by those runs, then
// drops the last character ("94" read as "9").
class AccessibleEdit : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit AccessibleEdit(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(kind);
    }
    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind == QAccessible::Value)
            edit()->setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = edit()->isReadOnly();
        state.editable = !state.readOnly;
        state.selectableText = true;
        state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return state;
    }

    // Text.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = *start + int(edit()->selectedText().size());
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { edit()->setSelection(start, end - start); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int start, int end) override {
        edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        return start > end ? QString() : shown().mid(start, end - start);
    }
    int characterCount() const override { return int(edit()->text().size()); }
    QRect characterRect(int offset) const override {
        // Where the text starts unscrolled: the box's two-pixel margin inside its frame.
        const QString text = shown();
        const QFontMetrics metrics = edit()->fontMetrics();
        const QRect inside = edit()->contentsRect();
        const QRect box(inside.left() + 2 + metrics.horizontalAdvance(text.left(offset)),
                        inside.top() + (inside.height() - metrics.height()) / 2,
                        metrics.horizontalAdvance(text.mid(offset, 1)), metrics.height());
        return QRect(edit()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override {
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }
    QString attributes(int, int* start, int* end) const override {
        // One run over the whole text: the box has no attributes of its own anywhere.
        *start = 0;
        *end = characterCount();
        return QString();
    }

    // Editable text, as typing would change it.
    void deleteText(int start, int end) override {
        edit()->setSelection(start, end - start);
        edit()->del();
    }
    void insertText(int offset, const QString& text) override {
        edit()->setCursorPosition(offset);
        edit()->insert(text);
    }
    void replaceText(int start, int end, const QString& text) override {
        edit()->setSelection(start, end - start);
        edit()->insert(text);
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    QString shown() const {
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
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
    if (is(TGroupBox::staticMetaObject))
        return new AccessibleGroup(static_cast<TGroupBox*>(widget));
    if (is(TRadioButton::staticMetaObject))
        return new AccessibleOption(static_cast<TRadioButton*>(widget));
    if (is(QLineEdit::staticMetaObject))
        return new AccessibleEdit(static_cast<QLineEdit*>(widget));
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
