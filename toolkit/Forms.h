#pragma once
// Windows built from stored descriptions: the frame, a menu bar, and child controls placed at
// fixed pixel positions on a client area that scrolls when the window is made smaller.
#include <QColor>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QAction>
#include <QPointer>
#include <vector>

#include "toolkit/Application.h"

class QMenuBar;
class QScrollArea;

// Where the window manager owns the frame, the client area is the stored outer size less
// a 4-pixel frame on each side, a 26-pixel caption bar and, with a menu, a 20-pixel menu bar.
constexpr int kFrameWidth = 4;
constexpr int kCaptionHeight = 26;
constexpr int kMenuBarHeight = 20;

enum class Kind { Label, Edit, Button, GroupBox, RadioButton, Panel, Image };

struct FontSpec {
    int height = 0; // character height in pixels; 0: the window font
    bool bold = false;
    bool underline = false;
    QColor color = {}; // invalid: the window-text colour
};

struct ControlSpec {
    Kind kind;
    QString name;
    QRect box;
    QString caption = {};
    FontSpec font = {};
    bool visible = true;
    QString parent = {}; // empty: the window itself
    bool centred = false;
};

struct MenuItemSpec {
    QString name;
    QString caption;
    QString parent = {}; // empty: the menu bar
    bool visible = true;
};

struct FormSpec {
    QString name;
    QString caption;
    QPoint outerPos;
    QSize outerSize;
    std::vector<MenuItemSpec> menu;
    std::vector<ControlSpec> controls;
};

// The window font, "MS Sans Serif" or a sans font with Cyrillic in its place.
QFont WindowFont(int pixelHeight = 11, bool bold = false, bool underline = false);

// A label sizes itself to its caption.
class TLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    void SetCaption(const QString& caption);
    // Grows the label to fit its caption: now, or when it is first shown if it is hidden
    // (measuring text loads fonts, which a window that starts with its labels hidden need
    // not wait for).
    void FitCaption();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool fitPending_ = false;
};

// Raises its click only when it becomes selected, by mouse or keyboard.
class TRadioButton : public QRadioButton {
    Q_OBJECT

public:
    using QRadioButton::QRadioButton;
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
// that later ones hide completely lets its pixels go.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent);
    void SetJpeg(const uchar* data, qsizetype size);
    bool Decoded() const { return !scaled_.isNull(); }
    // The pictures that show next over this one (the next page). Once this one has painted,
    // they are decoded while the event loop has nothing else to do, one at a turn of the
    // loop, so that showing them costs no more than a repaint.
    void SetNext(const QList<TImage*>& next) { next_ = next; }
    int Decodes() const { return decodes_; } // times the picture went through the decoder

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The part of the box that neither later pictures over it (those shown, and `shownToo`)
    // nor the parent's edges hide.
    QRegion uncovered(const QList<TImage*>& shownToo = {}) const;
    void releaseHiddenBelow();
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

// Gives the toolkit's own controls their roles for assistive technology (a picture is a
// graphic, not an anonymous pane). Once, before any window is made.
void InstallAccessibleRoles();

// A framed box with its caption set into the top edge of the frame.
class TGroupBox : public QGroupBox {
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

using TEdit = QLineEdit;
using TButton = QPushButton;
using TMenuItem = QAction;

class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(const FormSpec& desc);

    // The control or menu item stored under that name.
    template <class T> T* Find(const QString& name) const {
        auto* found = qobject_cast<T*>(components_.value(name));
        Q_ASSERT(found);
        return found;
    }
    template <class T> T* Find(const char16_t* name) const { return Find<T>(QString::fromUtf16(name)); }

    QWidget* ClientArea() const { return client_; }
    QMenuBar* MenuBar() const { return menuBar_; }

    void Show() { show(); }
    void Hide() { hide(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenu(const std::vector<MenuItemSpec>& items);
    void buildControls(const std::vector<ControlSpec>& controls);

    QHash<QString, QObject*> components_;
    QMenuBar* menuBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* client_ = nullptr;
    QList<QWidget*> hiddenWithMain_;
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
