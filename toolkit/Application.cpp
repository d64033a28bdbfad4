#include "Application.h"

#include "Dialogs.h"
#include "Keys.h"

#include "MainIconPixels.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QPainter>
#include <QProxyStyle>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>
#include <functional>
#include <utility>

namespace {
TApplication theApplication;
}

TApplication* Application = &theApplication;

namespace {

// A style icon that the style makes when it is first drawn or measured. The menu bar's
// overflow button asks for its icon when made, and it shows only when the menu overflows;
// making it at once read image files and had Qt look through every image format plugin.
class IconWhenDrawn : public QIconEngine {
public:
    IconWhenDrawn(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style), which_(which), widget_(widget) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QIconEngine* clone() const override { return new IconWhenDrawn(*this); }

private:
    const QIcon& icon() {
        if (!made_) {
            made_ = true;
            icon_ = style_->standardIcon(which_, nullptr, widget_);
        }
        return icon_;
    }

    const QStyle* style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    bool made_ = false;
    QIcon icon_;
};

class Style : public QProxyStyle {
public:
    Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && !option)
            return QIcon(new IconWhenDrawn(baseStyle(), which, widget));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

// Runs a function once the window's first frame has gone out: at the turn of the event loop
// after the window, or any control in it, first paints (a window started minimised paints
// when first restored). The window itself may paint nothing: its controls can cover it.
class AfterFirstFrame : public QObject {
public:
    AfterFirstFrame(QWidget* window, std::function<void()> then)
        : QObject(window), window_(window), then_(std::move(then)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued: the frame is handed to the window system once the painting returns.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    then_();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> then_;
};

} // namespace

QString TitleFromExecutable(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // The first letter stays as it is; only the rest is lowered.
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void InitializeToolkit() {
    QApplication::setStyle(new Style);
    // A settings path below a file can be neither created nor read: the file dialog's
    // history and the like go nowhere.
    const QString nowhere = QStringLiteral("/dev/null");
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
    // The program carries its icon as MAINICON; every window's caption shows it.
    QImage icon(mainicon::kPixels, mainicon::kSide, mainicon::kSide, mainicon::kSide,
                QImage::Format_Indexed8);
    icon.setColorTable(QList<QRgb>(std::begin(mainicon::kPalette), std::end(mainicon::kPalette)));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    InstallQtTranslations(QLocale::system());
    PressButtonsByEnter();
    WatchKeys();
}

void KeepUserSettings() {
    // Qt's own widgets store in NativeFormat (the file dialog's history): that stays nowhere.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

bool InstallQtTranslations(const QLocale& locale) {
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Qt's texts are English already: nothing to read at start-up.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void TApplication::RegisterForm(QWidget* form) {
    if (!mainForm_)
        mainForm_ = form;
}

QString TApplication::Title() const {
    if (!title_.isEmpty())
        return title_;
    return TitleFromExecutable(QCoreApplication::applicationFilePath());
}

void TApplication::Defer(QObject* owner, std::function<void()> work) {
    deferred_.append({owner, std::move(work)});
}

void TApplication::RunDeferred() {
    deferring_ = false;
    // Taken first: the work may run a handler's wiring, never this again.
    const auto work = std::exchange(deferred_, {});
    for (const auto& [owner, run] : work)
        if (owner)
            run();
}

int TApplication::Run() {
    QApplication::setQuitOnLastWindowClosed(false);
    if (!mainForm_) {
        RunDeferred();
        return QApplication::exec();
    }
    if (!deferred_.isEmpty())
        new AfterFirstFrame(mainForm_, [this] { RunDeferred(); });
    mainForm_->show();
    return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
    ShowErrorBox(Title(), ErrorBoxText(QString::fromUtf8(error.what())));
}
