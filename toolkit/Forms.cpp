/*
 * Builds windows, menus and controls from a FormSpec, and paints the controls that need their own
 * look. The TForm constructor makes the menu, then a fixed-size client widget inside a scroll
 * area, then the controls; menu items and controls go by name into components_, where a control
 * finds its parent, so a parent has to stand before its children in the description. Pictures
 * under one parent stack in child order: painting one drops the pixels of those it covers, decodes
 * its own rows as far down as they can show, then queues the pictures in next_ for the following
 * turns of the event loop.
 */
#include "toolkit/Forms.h"

#include "toolkit/Jpeg.h"
#include "toolkit/SingleLine.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

// The family list is worked out on the first call and kept until the program ends, so fonts added
// to the application later are not considered here. Its order is the order of preference.
QFont WindowFont(int pixelHeight, bool bold, bool underline) {
    // Only the families that are installed: asked for a missing one, Qt has fontconfig sort
    // every font by likeness to it, for each script, which doubled the time the main window
    // took to appear. A list of the installed ones picks the same font.
    static const QStringList families = [] {
        const QStringList installed = QFontDatabase::families();
        QStringList present;
        for (const QString& family :
             {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
              QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")})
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

// Takes the caption's exact size, so the label may shrink as well as grow, whereas FitCaption only
// enlarges it.
void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}

void TLabel::FitCaption() {
    // An empty caption needs no room, and measuring it would load its font; SetCaption fits
    // a caption given later.
    fitPending_ = isHidden() && !text().isEmpty();
    // Each dimension grows on its own: a stored 80x13 box with a hint of 95x12 becomes 95x13.
    // isHidden stays false for a label that merely waits for its window to appear, so such a label
    // is fitted at once, and only one hidden explicitly is left to showEvent.
    if (!isHidden() && !text().isEmpty())
        resize(size().expandedTo(sizeHint()));
}

void TLabel::showEvent(QShowEvent* event) {
    // Clearing the flag makes the fit happen at the first show only; later shows keep whatever
    // size the label has by then.
    if (fitPending_) {
        fitPending_ = false;
        resize(size().expandedTo(sizeHint()));
    }
    QLabel::showEvent(event);
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // An etched frame: a dark line with a light one inside it.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Dark));
    // drawRect reaches one pixel beyond the rectangle's width and height, and the light copy lies
    // one further, hence the 2 taken off: in a box 100 wide the dark line spans 0 to 98 and the
    // light one 1 to 99.
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    // Has to follow both frame lines, since it wipes them out behind the caption; the extra 4 in
    // the width leaves 2 pixels clear on either side of the text.
    painter.fillRect(caption, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    // paintEvent draws only the caption and the edge, so the background comes from this flag.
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
    // Drawn after the light lines, so the two corners they share, bottom left and top right, end
    // up dark.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Qt erases nothing beneath the widget, so paintEvent has to cover what shows, with the
    // picture or with white.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only the pointer is kept and decoding comes later, so the bytes must stay valid until another
// picture is set or the widget is gone. Clearing failed_ gives the new data its own attempt; a
// decode already queued reads these fields when it runs and so picks up the new picture.
void TImage::SetJpeg(const uchar* data, qsizetype size) {
    data_ = data;
    size_ = size;
    scaled_ = QImage();
    box_ = QSize();
    failed_ = false;
}

// The part of this picture, in its own coordinates, that neither the parent's edge nor a picture
// above it hides. Pictures in shownToo count as covering even while hidden, which lets a page be
// measured before it is shown.
QRegion TImage::uncovered(const QList<TImage*>& shownToo) const {
    QRegion shown(rect());
    const QWidget* parent = parentWidget();
    if (!parent)
        return shown;
    // The parent's rectangle as seen from the picture: at position (0, -40) in a parent 200 high,
    // only rows 40 to 239 can show.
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
        // box_ is reset with the pixels so that decodeDownTo sees a mismatch and decodes again if
        // the picture is uncovered later.
        if (below && !below->scaled_.isNull() && below->uncovered().isEmpty()) {
            below->scaled_ = QImage();
            below->box_ = QSize();
        }
    }
}

// `bottom` is a number of logical rows from the top, turned here into device rows. At a ratio of
// 1.5, a 400x600 widget has a 600x900 device box, and a bottom of 101 asks for ceil(151.5) = 152
// rows.
void TImage::decodeDownTo(int bottom) {
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * ratio).toSize();
    const int rows = std::min(device.height(), int(std::ceil(bottom * ratio)));
    // A failure holds until SetJpeg, so a damaged picture is not decoded afresh at each paint.
    // Pixels for the same box are reused while they reach far enough down; a resize or a change of
    // ratio alters the box and forces a new decode.
    if (failed_ || (box_ == device && scaled_.height() >= rows))
        return;
    scaled_ = jpeg::DecodeToBox(data_, size_, device, rows);
    box_ = device;
    failed_ = scaled_.isNull();
    ++decodes_;
}

void TImage::decodeNextLater() {
    QList<QPointer<TImage>> pending;
    for (TImage* next : std::as_const(next_)) {
        // queued_ keeps repeated paints from queueing the same picture twice.
        if (!next->queued_ && !next->Decoded() && !next->failed_) {
            next->queued_ = true;
            pending << next;
        }
    }
    decodeLater(next_, pending);
}

// Decodes one picture per turn, handing the shortened list on to the next call. `pending` holds
// guarded pointers because a picture may be destroyed while it waits; the plain pointers in `page`
// are only compared with siblings, never followed.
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
            // The whole page counts as shown, so a picture still hidden is decoded just down to
            // the rows that will be visible once its page appears.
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
    // A freshly decoded image has a ratio of 1 and would be drawn too large on a scaled screen;
    // with 1.5 set, 600 pixels cover 400 logical units.
    scaled_.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint(0, 0), scaled_);
}

namespace {

// Qt asks with the class name of the object and then of its base classes. The name match is what
// makes the cast valid, and a null answer lets Qt go on to its other factories.
QAccessibleInterface* accessibleRole(const QString& className, QObject* object) {
    if (className == QLatin1StringView(TImage::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    QAccessible::installFactory(accessibleRole);
}

TForm::TForm(const FormSpec& desc) {
    setObjectName(desc.name);
    setWindowTitle(desc.caption);
    setFont(WindowFont());
    QPalette face = palette();
    // Child widgets inherit this palette, so the client area and panels take the button colour
    // too.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    int menuHeight = 0;
    if (!desc.menu.empty()) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setFixedHeight(kMenuBarHeight);
        // Keeps the bar inside the window on every platform, as the height reserved for it below
        // assumes.
        menuBar_->setNativeMenuBar(false);
        layout->addWidget(menuBar_);
        menuHeight = kMenuBarHeight;
        buildMenu(desc.menu);
    }

    // The description gives the outer size, frame and caption included. Were the frame 4, the
    // caption 19 and the menu bar 20, an outer 640x480 would leave a client of 632x433.
    const QSize client(desc.outerSize.width() - 2 * kFrameWidth,
                       desc.outerSize.height() - 2 * kFrameWidth - kCaptionHeight - menuHeight);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The client keeps its designed size when the window is made smaller, and the scroll area
    // scrolls it.
    scroll_->setWidgetResizable(false);
    client_ = new QWidget;
    client_->setObjectName(desc.name + QStringLiteral("Client"));
    client_->setFixedSize(client);
    scroll_->setWidget(client_);
    layout->addWidget(scroll_);

    buildControls(desc.controls);

    resize(client.width(), client.height() + menuHeight);
    move(desc.outerPos);
    Application->RegisterForm(this);
}

// An item's parent must come earlier in the list, because its QMenu is looked up in `menus` as the
// loop runs.
void TForm::buildMenu(const std::vector<MenuItemSpec>& items) {
    // Mnemonics are given automatically, from digits and Latin letters only, one per
    // character within each menu.
    QHash<QString, QString> used;
    QHash<QString, QMenu*> menus;
    for (const MenuItemSpec& item : items) {
        QString text = item.caption;
        text.replace(u'&', QStringLiteral("&&"));
        QString& taken = used[item.parent];
        for (qsizetype i = 0; i < item.caption.size(); ++i) {
            const QChar c = item.caption.at(i);
            const bool eligible = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                                  (c >= u'A' && c <= u'Z');
            // Letters are compared in upper case: after "Open" has taken O, "Options" in the same
            // menu becomes "O&ptions". A caption with no free digit or Latin letter gets no
            // mnemonic.
            if (eligible && !taken.contains(c.toUpper())) {
                taken.append(c.toUpper());
                text = item.caption.left(i) + u'&' + item.caption.mid(i);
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
            // Using the submenu's own action means components_ holds a QAction for either sort of
            // item, and hiding it hides the submenu's entry.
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

// Creation order matters beyond parents: it sets which picture lies above which, and
// TImage::uncovered relies on that. Controls share components_ with the menu items, so a name used
// twice would replace the earlier entry.
void TForm::buildControls(const std::vector<ControlSpec>& controls) {
    for (const ControlSpec& desc : controls) {
        QWidget* parent =
            desc.parent.isEmpty() ? client_ : qobject_cast<QWidget*>(components_.value(desc.parent));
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
        // A height of 0 means no font of its own, and the control inherits its parent's.
        if (desc.font.height)
            widget->setFont(WindowFont(desc.font.height, desc.font.bold, desc.font.underline));
        if (desc.font.color.isValid()) {
            QPalette p = widget->palette();
            p.setColor(QPalette::WindowText, desc.font.color);
            p.setColor(QPalette::ButtonText, desc.font.color);
            widget->setPalette(p);
        }
        widget->setGeometry(desc.box);
        widget->setAccessibleName(desc.caption);
        // Comes before FitCaption, which puts off measuring a label that is hidden; the font has
        // to be set by then as well, since the caption is measured in it. Other controls need no
        // call, as they appear with their parent.
        if (!desc.visible)
            widget->setVisible(false);
        // A label grows to fit its caption in whatever font stands in for the stored one.
        if (desc.kind == Kind::Label)
            static_cast<TLabel*>(widget)->FitCaption();
        components_.insert(desc.name, widget);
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
        // Comparing with the old state leaves other changes alone: going from normal to maximised
        // enters neither branch.
        if (isMinimized() && !wasMinimised) {
            hiddenWithMain_.clear();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // Only forms visible at this moment are remembered, so one closed earlier stays
                // closed when the main window is restored.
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
