#pragma once
// What a folder holds, for tests that check what a save or a run left behind; no window
// library needed.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

// Every entry below the folder, hidden ones included, with the bytes of each file: what a
// save left behind.
inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        entries.insert(QDir(folder).relativeFilePath(path),
                       it.fileInfo().isFile() && file.open(QIODevice::ReadOnly)
                           ? file.readAll()
                           : QByteArray("<not a file>"));
    }
    return entries;
}
