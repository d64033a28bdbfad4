#include "SaveDialog.h"

#include "Application.h"
#include "Keys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

QStringList NameFilters(const QString& filter) {
    const QStringList pieces = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        if (i + 1 < pieces.size()) {
            QString patterns = pieces[i + 1];
            patterns.replace(u';', u' '); // "*.a;*.b" is "*.a *.b" to Qt
            filters << pieces[i] + QStringLiteral(" (") + patterns + u')';
        } else if (!pieces[i].isEmpty()) {
            filters << pieces[i];
        }
    }
    return filters;
}

DialogStart StartOf(const QString& fileName) {
    const QFileInfo here(fileName);
    if (here.isAbsolute() && !here.fileName().isEmpty()) {
        if (here.dir().exists())
            return {here.absolutePath(), here.fileName()};
        // A path chosen here whose folder is gone (a failed save): proposed whole, so that
        // Enter tries it again rather than a place the pupil never chose.
        QString nearest = here.absolutePath();
        while (!QDir(nearest).exists() && !QDir(nearest).isRoot())
            nearest = QFileInfo(nearest).absolutePath();
        return {nearest, here.absoluteFilePath()};
    }
    const QString name = fileName.split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return {QDir(desktop).exists() ? desktop : QDir::homePath(), name};
}

namespace {

constexpr int kLongestListing = 500; // ms the dialog waits for its folder's files

// The name box's list of completions stays open after Enter has taken the dialog into the
// folder typed, and Esc would close only the list. The dialog's first Esc cancels it, as the
// pupil expects, unless the pupil has chosen an entry of the list by the arrows: then Esc
// closes only the list.
class EscapeCancelsThroughList : public QObject {
public:
    EscapeCancelsThroughList(QAbstractItemView* list, QDialog* dialog)
        : QObject(list), list_(list), dialog_(dialog) {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
            (list_->selectionModel() && list_->selectionModel()->hasSelection()))
            return false;
        list_->hide();
        dialog_->reject();
        return true;
    }

private:
    QAbstractItemView* list_;
    QDialog* dialog_;
};

// The name box, which Qt names only privately: the one line edit that completes file names
// (a combo box's own edit aside).
QLineEdit* nameBox(const QFileDialog& dialog) {
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits)
        if (edit->completer() && !qobject_cast<QComboBox*>(edit->parentWidget()))
            return edit;
    return nullptr;
}

} // namespace

TSaveDialog::TSaveDialog(const SaveDialogSettings& settings, QObject* owner)
    : QObject(owner), Title(settings.title), Filter(settings.filter), FileName(settings.fileName) {
    setObjectName(settings.name);
}

bool TSaveDialog::Execute() {
    QWidget* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner : Application->MainForm(), Title);
    dialog.setObjectName(kSaveDialogName);
    // Qt's own dialog, the same everywhere. It has no read-only box to hide, and with no
    // default suffix a name typed without an extension stays as typed.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setSizeGripEnabled(true);

    // Filters before the name: choosing a filter rewrites the extension of the name shown.
    const QStringList filters = NameFilters(Filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    const DialogStart start = StartOf(FileName);
    dialog.setDirectory(start.folder);
    QLineEdit* edit = nameBox(dialog);
    if (edit) {
        edit->setObjectName(kSaveDialogFileNameEdit);
        if (QCompleter* completer = edit->completer())
            new EscapeCancelsThroughList(completer->popup(), &dialog);
    }
    // A full path would take the dialog into a folder that is not there; the box takes it
    // as typed.
    if (QFileInfo(start.name).isAbsolute() && edit)
        edit->setText(start.name);
    else
        dialog.selectFile(start.name);

    // On a small or scaled screen Qt's dialog comes larger than the work area, its name box and
    // buttons under a panel: it is cut to the area (less the frame its owner got), and Qt
    // centres it there.
    QWidget* over = dialog.parentWidget();
    const QRect area = (over ? over->screen() : dialog.screen())->availableGeometry();
    QMargins frame(8, 32, 8, 8);
    if (const QWindow* native = over ? over->windowHandle() : nullptr;
        native && !native->frameMargins().isNull())
        frame = native->frameMargins();
    dialog.resize(dialog.sizeHint().boundedTo(area.size().shrunkBy(frame)));

    // The folder listed before the dialog shows: listed after, its files came to a screen
    // reader as a flood of changes ahead of the dialog's title, which Orca spoke a second late.
    bool listed = false;
    auto* model = dialog.findChild<QFileSystemModel*>();
    QMetaObject::Connection listing;
    if (model)
        listing = QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                                   [&listed] { listed = true; });
    WaitForKeysUp();
    if (model && !listed) {
        QEventLoop loop;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(kLongestListing, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(listing);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    FileName = chosen.first();
    return true;
}
