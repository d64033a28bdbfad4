#pragma once
// The save-file dialog: Qt's own file dialog, modal for the whole application, set up from a
// title, a filter of "description|pattern" pieces and an initial full path.
#include <QObject>
#include <QString>
#include <QStringList>

struct SaveDialogSettings {
    QString name;
    QString title;
    QString filter;
    QString fileName;
};

// Object names of the shown dialog and its file name box, for whoever drives it.
inline const QString kSaveDialogName = QStringLiteral("SaveDialog");
inline const QString kSaveDialogFileNameEdit = QStringLiteral("SaveDialogFileName");

// The filter's pieces as Qt name filters: "Text|*.text|*.txt" gives "Text (*.text)" and a
// pattern left without a description stands as its own entry, "*.txt".
QStringList NameFilters(const QString& filter);

// The folder and the name the dialog opens with for a stored path. A full path whose folder
// does not exist opens in its nearest folder that does, with the whole path as the name.
// Any other path (a Windows one always) opens in the desktop folder, or else the home folder,
// with the stored name.
struct DialogStart {
    QString folder;
    QString name;
};
DialogStart StartOf(const QString& fileName);

class TSaveDialog : public QObject {
    Q_OBJECT

public:
    TSaveDialog(const SaveDialogSettings& settings, QObject* owner);

    QString Title;
    QString Filter;
    QString FileName;

    // Shows the dialog; true when a name was confirmed, which FileName then holds as a full
    // path. A cancel leaves FileName as it was.
    bool Execute();
};
