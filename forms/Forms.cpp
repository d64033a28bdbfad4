#include "Forms.h"

#include "Desktop.h"
#include "SingleLine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// For messages, in the order of Kind.
constexpr const char* kKindNames[] = {"label",        "edit box", "button", "group box",
                                      "radio button", "panel",    "picture"};
static_assert(std::size(kKindNames) == size_t(Kind::Image) + 1);

} // namespace

std::vector<ControlDescription> InCreationOrder(const QString& form,
                                                QHash<QString, ControlDescription> descriptions,
                                                const QStringList& order) {
    std::vector<ControlDescription> controls;
    for (const QString& name : order) {
        if (!descriptions.contains(name))
            qFatal("%s: the creation order names %s, which is not described", qPrintable(form),
                   qPrintable(name));
        controls.push_back(descriptions.take(name));
    }
    if (!descriptions.isEmpty()) {
        const ControlDescription& left = *descriptions.cbegin();
        qFatal("%s: %s %s is described but never created", qPrintable(form),
               kKindNames[size_t(left.kind)], qPrintable(left.name));
    }
    return controls;
}

QFont WindowFont(int pixelHeight, bool bold, bool underline) {
    // Only the families that are installed: asked for a missing one, Qt has fontconfig sort
    // every font by likeness to it, for each script, which doubled the time the main window
    // took to appear. A list of the installed ones picks the same font.
    // The stored layout was drawn for the old sans-serif's widths: Liberation Sans has them
    // (Arial's); DejaVu Sans, some 10 % wider, makes labels outgrow their boxes.
    static const QStringList families = [] {
        const QStringList installed = QFontDatabase::families();
        QStringList present;
#ifdef _WIN32
        // Windows has the old font, but the Windows build ships Liberation Sans so that a pupil
        // meets the windows exactly as the Linux build lays them out.
        const auto wanted = {QStringLiteral("Liberation Sans"), QStringLiteral("MS Sans Serif")};
#else
        const auto wanted = {QStringLiteral("MS Sans Serif"),
                             QStringLiteral("Microsoft Sans Serif"),
                             QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
#endif
        for (const QString& family : wanted)
            if (installed.contains(family, Qt::CaseInsensitive))
                present << family;
        return present;
    }();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}

void TLabel::FitCaption() {
    // An empty caption needs no room, and measuring it would load its font; SetCaption fits
    // a caption given later.
    fitPending_ = isHidden() && !text().isEmpty();
    if (!isHidden() && !text().isEmpty())
        resize(size().expandedTo(sizeHint()));
}

void TLabel::showEvent(QShowEvent* event) {
    if (fitPending_) {
        fitPending_ = false;
        resize(size().expandedTo(sizeHint()));
    }
    QLabel::showEvent(event);
}

void TRadioButton::SetGroup(TGroupBox* group) {
    group_ = group;
    group->AddMember(this);
}

QList<TRadioButton*> TGroupBox::Members() const {
    QList<TRadioButton*> members;
    for (const QPointer<TRadioButton>& button : members_)
        if (button)
            members.append(button);
    return members;
}

void TRadioButton::showEvent(QShowEvent* event) {
    GrowToCaption(this);
    QRadioButton::showEvent(event);
}

void TButton::showEvent(QShowEvent* event) {
    GrowToCaption(this);
    QPushButton::showEvent(event);
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // An etched frame: a dark line with a light one inside it.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    painter.fillRect(caption, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, Caption);
    // One-pixel raised outer edge: light above and left, dark below and right.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

TForm::TForm(const FormDescription& desc) {
    InstallAccessibleRoles();
    setObjectName(desc.name);
    setWindowTitle(desc.caption);
    setFont(WindowFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    int menuHeight = 0;
    if (!desc.menu.empty()) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setFixedHeight(kMenuBarHeight);
        menuBar_->setNativeMenuBar(false);
        layout->addWidget(menuBar_);
        menuHeight = kMenuBarHeight;
        buildMenu(desc.menu);
    }

    const QSize client(desc.outerSize.width() - 2 * kFrameWidth,
                       desc.outerSize.height() - 2 * kFrameWidth - kCaptionHeight - menuHeight);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Only the controls take the keyboard; the area that scrolls them is no Tab stop.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(false);
    client_ = new TClientArea;
    client_->setObjectName(desc.name + QStringLiteral("Client"));
    client_->setFixedSize(client);
    scroll_->setWidget(client_);
    layout->addWidget(scroll_);

    resize(client.width(), client.height() + menuHeight);
    move(desc.outerPos);
    storedFrame_ = QMargins(kFrameWidth, kFrameWidth + kCaptionHeight, kFrameWidth, kFrameWidth);
    Application->RegisterForm(this);

    pendingControls_ = desc.controls;
    if (Application->DefersStartUpWork())
        Application->Defer(this, [this] { EnsureControls(); });
    else
        EnsureControls();
}

void TForm::EnsureControls() {
    if (ControlsBuilt())
        return;
    buildControls(std::exchange(pendingControls_, {}));
    for (const auto& bind : std::exchange(whenBuilt_, {}))
        bind();
}

void TForm::WhenBuilt(std::function<void()> bind) {
    if (ControlsBuilt())
        bind();
    else
        whenBuilt_.push_back(std::move(bind));
}

QObject* TForm::component(const QString& name) const {
    if (!components_.contains(name))
        const_cast<TForm*>(this)->EnsureControls();
    return components_.value(name);
}

void TForm::setVisible(bool visible) {
    // A window shown before its deferred controls were built shows them all the same; the main
    // window alone is shown first and filled after its first frame.
    if (visible && Application->MainForm() != this)
        EnsureControls();
    if (visible && isHidden()) {
        if (!std::exchange(shownBefore_, true))
            KeepOnScreen(this, assumedFrame());
        if (Application->MainForm() != this)
            KeepOffTaskBar(this);
    }
    QWidget::setVisible(visible);
}

void TForm::ScrollIntoView(QWidget* control) {
    scroll_->ensureWidgetVisible(control, 0, 0);
}

// The frame a window is about to get: the one the main window got from the window manager
// (the same decorations, sized for the desktop's font), else the stored one.
QMargins TForm::assumedFrame() const {
    const QWidget* main = Application->MainForm();
    if (main && main != this)
        if (const QWindow* native = main->windowHandle();
            native && !native->frameMargins().isNull())
            return native->frameMargins();
    return storedFrame_;
}

void TForm::notFound(const char* kind, const QString& name) const {
    const QObject* other = components_.value(name);
    if (other)
        qFatal("%s: %s is a %s, not a %s", qPrintable(objectName()), qPrintable(name),
               other->metaObject()->className(), kind);
    qFatal("%s: no %s named %s", qPrintable(objectName()), kind, qPrintable(name));
}

void TForm::buildMenu(const std::vector<MenuItemDescription>& items) {
    // Mnemonics are given automatically, from digits and Latin letters only, one per
    // character within each menu. An ampersand of the caption itself is shown as one.
    auto escaped = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
    QHash<QString, QString> used;
    QHash<QString, QMenu*> menus;
    for (const MenuItemDescription& item : items) {
        QString text = escaped(item.caption);
        QString& taken = used[item.parent];
        for (qsizetype i = 0; i < item.caption.size(); ++i) {
            const QChar c = item.caption.at(i);
            const bool eligible =
                (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (eligible && !taken.contains(c.toUpper())) {
                taken.append(c.toUpper());
                text = escaped(item.caption.left(i)) + u'&' + escaped(item.caption.mid(i));
                break;
            }
        }
        const bool hasChildren = std::any_of(items.begin(), items.end(), [&](const auto& other) {
            return other.parent == item.name;
        });
        QAction* action = nullptr;
        if (hasChildren) {
            QMenu* menu = item.parent.isEmpty() ? menuBar_->addMenu(text)
                                                : menus.value(item.parent)->addMenu(text);
            menu->setObjectName(item.name + QStringLiteral("Menu"));
            menus.insert(item.name, menu);
            action = menu->menuAction();
        } else if (item.parent.isEmpty()) {
            action = menuBar_->addAction(text);
        } else {
            action = menus.value(item.parent)->addAction(text);
        }
        action->setObjectName(item.name);
        action->setVisible(item.visible);
        components_.insert(item.name, action);
    }
}

void TForm::buildControls(const std::vector<ControlDescription>& controls) {
    for (const ControlDescription& desc : controls) {
        QWidget* parent = desc.parent.isEmpty()
                              ? client_
                              : qobject_cast<QWidget*>(components_.value(desc.parent));
        QWidget* widget = nullptr;
        switch (desc.kind) {
        case Kind::Label: {
            auto* label = new TLabel(desc.caption, parent);
            if (desc.centred)
                label->setAlignment(Qt::AlignCenter);
            widget = label;
            break;
        }
        case Kind::Edit: {
            auto* edit = new TEdit(desc.caption, parent);
            KeepToOneLine(edit);
            widget = edit;
            break;
        }
        case Kind::Button:
            widget = new TButton(desc.caption, parent);
            break;
        case Kind::GroupBox:
            widget = new TGroupBox(desc.caption, parent);
            break;
        case Kind::RadioButton:
            widget = new TRadioButton(desc.caption, parent);
            break;
        case Kind::Panel: {
            auto* panel = new TPanel(parent);
            panel->Caption = desc.caption;
            widget = panel;
            break;
        }
        case Kind::Image:
            widget = new TImage(parent);
            break;
        }
        widget->setObjectName(desc.name);
        if (desc.font.height)
            widget->setFont(WindowFont(desc.font.height, desc.font.bold, desc.font.underline));
        if (desc.font.color.isValid()) {
            QPalette p = widget->palette();
            p.setColor(QPalette::WindowText, desc.font.color);
            p.setColor(QPalette::ButtonText, desc.font.color);
            widget->setPalette(p);
        }
        widget->setGeometry(desc.box);
        // A screen reader reads a control by its caption, a label by its caption as it
        // stands; a panel's caption lies under its pictures and an edit box's is its text.
        if (!desc.spokenName.isEmpty())
            widget->setAccessibleName(desc.spokenName);
        else if (desc.kind != Kind::Label && desc.kind != Kind::Panel && desc.kind != Kind::Edit)
            widget->setAccessibleName(desc.caption);
        // A control made in a window that is already on screen waits for its show().
        if (!desc.visible)
            widget->setVisible(false);
        else if (parent->isVisible())
            widget->show();
        // A label grows to fit its caption in whatever font stands in for the stored one.
        if (desc.kind == Kind::Label)
            static_cast<TLabel*>(widget)->FitCaption();
        components_.insert(desc.name, widget);
    }
    for (const ControlDescription& desc : controls) {
        if (!desc.group.isEmpty())
            Find<TRadioButton>(desc.name)->SetGroup(Find<TGroupBox>(desc.group));
        for (const QString& name : desc.labelFor) {
            auto* label = Find<TLabel>(desc.name);
            auto* control = Find<QWidget>(name);
            label->AddLabelFor(control);
            // The one control a label names reads the label back (labelled-by).
            if (desc.labelFor.size() == 1)
                label->setBuddy(control);
        }
    }
}

void TForm::closeEvent(QCloseEvent* event) {
    if (Application->MainForm() == this) {
        event->accept();
        QCoreApplication::exit(0); // at once: no other window is asked to close
        return;
    }
    QWidget::closeEvent(event); // any other window is only hidden
}

void TForm::changeEvent(QEvent* event) {
    // The application minimises as one: the main window takes the others with it.
    if (event->type() == QEvent::WindowStateChange && Application->MainForm() == this) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMinimised = change->oldState() & Qt::WindowMinimized;
        if (isMinimized() && !wasMinimised) {
            hiddenWithMain_.clear();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w != this && w->isVisible() && qobject_cast<TForm*>(w)) {
                    hiddenWithMain_.append(w);
                    w->hide();
                }
            }
        } else if (!isMinimized() && wasMinimised) {
            for (QWidget* w : std::as_const(hiddenWithMain_))
                w->show();
            hiddenWithMain_.clear();
        }
    }
    QWidget::changeEvent(event);
}
