#pragma once
// Windows built from stored descriptions: the frame, a menu bar, and child controls placed at
// fixed pixel positions on a client area that scrolls when the window is made smaller.
#include <QAction>
#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "Application.h"

class QMenuBar;
class QScrollArea;

// Where the window manager owns the frame, the client area is the stored outer size less
// a 4-pixel frame on each side, a 26-pixel caption bar and, with a menu, a 20-pixel menu bar.
constexpr int kFrameWidth = 4;
constexpr int kCaptionHeight = 26;
constexpr int kMenuBarHeight = 20;

enum class Kind { Label, Edit, Button, GroupBox, RadioButton, Panel, Image };

struct FontDescription {
    int height = 0; // character height in pixels; 0: the window font
    bool bold = false;
    bool underline = false;
    QColor color = {}; // invalid: the window-text colour
};

struct ControlDescription {
    Kind kind;
    QString name;
    QRect box;
    QString caption = {};
    FontDescription font = {};
    bool visible = true;
    QString parent = {}; // empty: the window itself
    bool centred = false;
    // For a screen reader: the controls that this label names, and a name for a control that
    // its caption does not name (an edit box's caption is its text).
    QStringList labelFor = {};
    QString spokenName = {};
    // For a screen reader: the caption box that this option button answers. The button lies
    // over the box rather than in it, and is read inside it.
    QString group = {};
};

struct MenuItemDescription {
    QString name;
    QString caption;
    QString parent = {}; // empty: the menu bar
    bool visible = true;
};

struct FormDescription {
    QString name;
    QString caption;
    QPoint outerPos;
    QSize outerSize;
    std::vector<MenuItemDescription> menu;
    std::vector<ControlDescription> controls;
};

// The described controls in the order they are to be created (which is also the Tab order).
// A name in the order that the description lacks, or a described control the order leaves
// out, stops the program in every build.
std::vector<ControlDescription> InCreationOrder(const QString& form,
                                                QHash<QString, ControlDescription> descriptions,
                                                const QStringList& order);

// The window font, "MS Sans Serif" or a sans font of its widths with Cyrillic in its place.
QFont WindowFont(int pixelHeight = 11, bool bold = false, bool underline = false);

// What a screen reader says of a control beyond its caption, made when first asked for: most
// runs never have a screen reader ask.
class SpokenText {
public:
    void SetSpokenText(std::function<QString()> spoken) { spoken_ = std::move(spoken); }
    QString Spoken() const { return spoken_ ? spoken_() : QString(); }

private:
    std::function<QString()> spoken_;
};

// A label sizes itself to its caption.
class TLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    void SetCaption(const QString& caption);
    // The controls that the label names for assistive technology (a label-for relation).
    void AddLabelFor(QWidget* control) { labelFor_.append(control); }
    QList<QWidget*> LabelFor() const;
    // Grows the label to fit its caption: now, or when it is first shown if it is hidden
    // (measuring text loads fonts, which a window that starts with its labels hidden need
    // not wait for).
    void FitCaption();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool fitPending_ = false;
    QList<QPointer<QWidget>> labelFor_;
};

// A push button that, when first shown, grows where its box is too small for its caption.
class TButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void showEvent(QShowEvent* event) override;
};

class TGroupBox;

// Raises its click only when it becomes selected, by mouse or keyboard. A click anywhere in
// its box counts, not only on the mark and the caption. When first shown it grows where its
// box is too small for its marker and caption (a screen of high density). Its spoken text is
// its name for a screen reader, in place of the caption.
class TRadioButton : public QRadioButton, public SpokenText {
    Q_OBJECT

public:
    using QRadioButton::QRadioButton;
    // The caption box that the button answers, for a screen reader (ControlDescription::group).
    TGroupBox* Group() const { return group_; }
    void SetGroup(TGroupBox* group);

protected:
    void showEvent(QShowEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // The second press of a double-click is no click: the button under it may be another
    // one that took the first one's place.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->ignore(); }

private:
    QPointer<TGroupBox> group_;
};

// A panel with a one-pixel raised outer edge; its caption lies under its children.
class TPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent);
    QString Caption;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A JPEG picture drawn stretched to its box. The compressed data stays where it is (it is
// carried inside the program); it is decoded on first paint only, at the smallest scale
// that covers the box on this screen. Pictures lie over one another: only the rows down to
// the lowest one that later pictures leave uncovered are decoded and kept, and a picture
// that later ones hide completely lets its pixels go. Its spoken text is its name and
// description for a screen reader.
class TImage : public QWidget, public SpokenText {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent);
    void SetJpeg(const uchar* bytes, qsizetype size);
    bool Decoded() const { return !scaled_.isNull(); }
    // Later pictures hide its top edge, where what it shows begins: at most the tail of an
    // earlier page shows.
    bool CoveredAtTop() const;
    // The pictures that show next over this one (the next page). Once this one has painted,
    // they are decoded while the event loop has nothing else to do, one at a turn of the
    // loop, so that showing them costs no more than a repaint.
    void SetNext(const QList<TImage*>& next) { next_ = next; }
    int Decodes() const { return decodes_; } // times the picture went through the decoder

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The part of the box that neither later pictures over it (those shown, and `shownToo`)
    // nor the parent's edges hide.
    QRegion uncovered(const QList<TImage*>& shownToo = {}) const;
    void releaseHiddenBelow();
    void announceBelow();
    // Decodes down to `bottom` (a row of the box, in widget pixels) unless that is there.
    void decodeDownTo(int bottom);
    void decodeNextLater();
    static void decodeLater(const QList<TImage*>& page, QList<QPointer<TImage>> pending);

    const uchar* data_ = nullptr;
    qsizetype size_ = 0;
    QImage scaled_; // the top rows of the stretched picture
    QSize box_;     // the device size it was stretched to
    bool failed_ = false;
    int decodes_ = 0;
    QList<TImage*> next_;
    bool queued_ = false; // waiting to be decoded ahead
};

// Gives the toolkit's own controls their roles for assistive technology (a window is a frame,
// a picture a graphic, not an anonymous pane), lists a window's controls in reading order
// without the hidden ones, and tells which labels name which controls. The first window
// made does it; a program that makes none (the journal) links none of this.
void InstallAccessibleRoles();

// A framed box with its caption set into the top edge of the frame. A screen reader reads
// its option buttons inside it, and its spoken text after its caption.
class TGroupBox : public QGroupBox, public SpokenText {
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;
    // The option buttons that answer it, in the order they were given.
    QList<TRadioButton*> Members() const;
    void AddMember(TRadioButton* button) { members_.append(button); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPointer<TRadioButton>> members_;
};

// The area of a window that holds its controls at their stored places.
class TClientArea : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

using TEdit = QLineEdit;
using TMenuItem = QAction;

class TForm : public QWidget {
    Q_OBJECT

public:
    // The frame and the menu are made at once; the controls too, unless the application
    // puts start-up work off (TApplication::DeferStartUpWork).
    explicit TForm(const FormDescription& desc);

    // Builds the controls if they are still to be built.
    void EnsureControls();
    bool ControlsBuilt() const { return pendingControls_.empty(); }
    // Runs `bind` once the controls exist: now, or right after they are built.
    void WhenBuilt(std::function<void()> bind);

    // The control or menu item stored under that name (a control still to be built is built
    // first). A name the description lacks, or one of another kind, stops the program in
    // every build: a window without it is no use.
    template <class T> T* Find(const QString& name) const {
        auto* found = qobject_cast<T*>(component(name));
        if (!found)
            notFound(T::staticMetaObject.className(), name);
        return found;
    }
    template <class T> T* Find(const char16_t* name) const {
        return Find<T>(QString::fromUtf16(name));
    }

    QWidget* ClientArea() const { return client_; }
    // Where the screen cuts the window, scrolls its content so that the control is in view.
    void ScrollIntoView(QWidget* control);
    QMenuBar* MenuBar() const { return menuBar_; }

    // Shown, the window comes to the front with the keyboard, as a pupil who opened it
    // expects: a window manager leaves a new window that is off the task bar unfocused
    // unless the program asks for it (openbox does), and keys would go on to the window below.
    // A window already up is left where it stands in the stack, and the keyboard where it is.
    void Show() {
        if (!isHidden())
            return;
        show();
        raise();
        activateWindow();
    }
    void Hide() { hide(); }

    // Before it first shows, the window is kept within the screen's work area; later it comes
    // back where it was left, even partly off the screen. Any window but the main one stays
    // off the task bar, where the application has its one entry.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QObject* component(const QString& name) const;
    [[noreturn]] void notFound(const char* kind, const QString& name) const;
    QMargins assumedFrame() const;
    void buildMenu(const std::vector<MenuItemDescription>& items);
    void buildControls(const std::vector<ControlDescription>& controls);

    QHash<QString, QObject*> components_;
    std::vector<ControlDescription> pendingControls_;
    std::vector<std::function<void()>> whenBuilt_;
    QMenuBar* menuBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* client_ = nullptr;
    QList<QWidget*> hiddenWithMain_;
    QMargins storedFrame_;
    bool shownBefore_ = false;
};

// Handler wiring: each handler runs through the application, which reports an error that
// escapes it.
template <class F> void OnClick(QAction* item, F handler) {
    QObject::connect(item, &QAction::triggered, item, [handler] { Application->Handle(handler); });
}
template <class F> void OnClick(QPushButton* button, F handler) {
    QObject::connect(button, &QPushButton::clicked, button,
                     [handler] { Application->Handle(handler); });
}
template <class F> void OnClick(TRadioButton* button, F handler) {
    QObject::connect(button, &QRadioButton::toggled, button, [handler](bool selected) {
        if (selected)
            Application->Handle(handler);
    });
}
