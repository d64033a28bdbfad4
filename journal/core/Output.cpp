// Outputs that cannot destroy what the journal reads, nor a device.
#include "Output.h"

#include "FileCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace {

// The stream the path stands for when it is one the program already has open.
std::optional<StandardStream> standardStream(const QString& path) {
    if (path == u"-")
        return StandardStream::Output;
    FileFacts target;
    if (LookAt(path, target) != 0)
        return std::nullopt;
    for (StandardStream stream : {StandardStream::Output, StandardStream::Error})
        if (IdentityOf(stream) == target.stamp.identity)
            return stream;
    return std::nullopt;
}

// Whether the regular file found reads as a pupil's results; why it could not be read, in
// unreadable. A results file is a few hundred bytes: anything over the reader's cap is not.
bool readsAsResults(const QString& path, const FileFacts& found, QString& unreadable) {
    if (found.stamp.size > kMaxResultsFileSize)
        return false;
    OpenFile file;
    if (const int code = file.OpenToRead(path, true); code != 0) {
        unreadable = SystemErrorText(code);
        return false;
    }
    QByteArray bytes(kMaxResultsFileSize + 1, Qt::Uninitialized);
    if (const int code = file.Read(bytes); code != 0)
        unreadable = SystemErrorText(code);
    return unreadable.isEmpty() && bytes.size() <= kMaxResultsFileSize && ParseResults(bytes).ok();
}

// The file a write to the path makes when none is there: a link that leads nowhere yet makes
// its target, as the save follows links.
QFileInfo madeAt(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info;
}

// A file yet to be made: a later run over the same folder would take it for a pupil's.
QString newFileConflict(const QString& path, const Journal& journal) {
    const QFileInfo info = madeAt(path);
    if (!NamedLikeResults(info.fileName()))
        return {};
    const QString parent = info.absoluteDir().canonicalPath();
    if (parent.isEmpty())
        return {};
    for (const QString& folder : journal.folders) {
        QString root = QFileInfo(folder).canonicalFilePath();
        if (root.isEmpty())
            continue;
        if (!root.endsWith(u'/'))
            root += u'/';
        if ((parent + u'/').startsWith(root))
            return QStringLiteral("%1 лежит в читаемой папке %2 и был бы прочитан как файл "
                                  "результатов: выберите другое имя или папку")
                .arg(path, folder);
    }
    return {};
}

// Where a file yet to be made would be: its folder as the system resolves it, and its name.
QString placeOf(const QString& path) {
    const QFileInfo info = madeAt(path);
    const QString parent = info.absoluteDir().canonicalPath();
    return parent.isEmpty() ? info.absoluteFilePath() : parent + u'/' + info.fileName();
}

} // namespace

QString OutputSuffix(OutputKind kind) {
    switch (kind) {
    case OutputKind::Table:
        return QStringLiteral("csv");
    case OutputKind::Chart:
        return QStringLiteral("png");
    case OutputKind::Workbook:
        return QStringLiteral("xlsx");
    case OutputKind::Report:
        return QStringLiteral("pdf");
    }
    return {};
}

bool NamedLikeOutput(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString suffix = fileName.sliced(dot + 1);
    for (OutputKind kind :
         {OutputKind::Table, OutputKind::Chart, OutputKind::Workbook, OutputKind::Report})
        if (suffix.compare(OutputSuffix(kind), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString OutputConflict(const QString& path, OutputKind kind, const Journal& journal,
                       const QString& roster) {
    if (standardStream(path))
        return {};
    FileFacts st;
    if (LookAt(path, st) != 0)
        return newFileConflict(path, journal);
    if (std::ranges::find(journal.examined, st.stamp.identity) != journal.examined.end())
        return QStringLiteral("%1 — файл, который читает журнал: запись уничтожила бы его")
            .arg(path);
    FileFacts list;
    if (!roster.isEmpty() && LookAt(roster, list) == 0 && list.stamp.identity == st.stamp.identity)
        return QStringLiteral("%1 — список класса, который читает журнал: запись уничтожила бы "
                              "его")
            .arg(path);
    if (st.type == FileType::Folder)
        return QStringLiteral("%1 — папка, а не файл").arg(path);
    if (st.type == FileType::Disk)
        return QStringLiteral("%1 — это диск: запись уничтожила бы то, что на нём").arg(path);
    if (st.type != FileType::Regular)
        return {}; // a device or pipe has no content to keep
    // A regular file is replaced only when it is an earlier output of the same kind: by the
    // name given, and by the name a link leads to, which is the file replaced.
    QStringList names = {QFileInfo(path).fileName()};
    if (const QString target = QFileInfo(path).canonicalFilePath(); !target.isEmpty())
        names << QFileInfo(target).fileName();
    QString unreadable;
    if (readsAsResults(path, st, unreadable))
        return QStringLiteral("%1 — файл результатов ученика: запись уничтожила бы его").arg(path);
    const QString suffix = OutputSuffix(kind);
    for (const QString& name : std::as_const(names)) {
        if (NamedLikeResults(name))
            return QStringLiteral("%1 — имя как у файла результатов (.txt или без расширения): "
                                  "запись уничтожила бы его")
                .arg(path);
        if (!name.endsWith(u'.' + suffix, Qt::CaseInsensitive))
            return QStringLiteral("%1 — не файл .%2: заменить можно только файл .%2")
                .arg(path, suffix);
    }
    if (!unreadable.isEmpty())
        return QStringLiteral("%1 не читается (%2): не проверить, что это не файл результатов")
            .arg(path, unreadable);
    return {};
}

bool SameOutputFile(const QString& a, const QString& b) {
    FileFacts sa;
    FileFacts sb;
    const bool existsA = LookAt(a, sa) == 0;
    const bool existsB = LookAt(b, sb) == 0;
    if (existsA || existsB)
        return existsA && existsB && sa.stamp.identity == sb.stamp.identity;
    return placeOf(a) == placeOf(b);
}

bool IsStandardOutput(const QString& path) {
    return standardStream(path) == StandardStream::Output;
}

QString SaveWhole(const QString& path, const QByteArray& bytes, FileSystem& fs) {
    if (const std::optional<StandardStream> stream = standardStream(path)) {
        const int code = WriteTo(*stream, bytes);
        return code == 0 ? QString() : SystemErrorText(code);
    }
    if (FileFacts st; LookAt(path, st) == 0 && st.type != FileType::Regular) {
        if (st.type == FileType::Disk)
            return QStringLiteral("это диск: запись уничтожила бы то, что на нём");
        if (st.type == FileType::Folder)
            return SystemErrorText(EISDIR);
        // A device or pipe has no content to keep: written into where it stands.
        const bool pipe = st.type == FileType::Pipe;
        OpenFile file;
        if (const int code = file.OpenInPlace(path, pipe); code != 0) {
            if (code == ENXIO && pipe)
                return QStringLiteral("никто не читает из канала %1").arg(path);
            return SystemErrorText(code);
        }
        const int code = file.WriteAll(bytes);
        return code == 0 ? QString() : SystemErrorText(code);
    }
    // A regular file is replaced only once the new one is whole and on disk, by the writer the
    // quiz saves with: a file with several names, or in a folder that takes no new file, is
    // written where it stands. The reason is the failed call's own error code.
    TTextFile file(fs);
    file.Rewrite(path);
    file.Write(std::string_view(bytes.constData(), size_t(bytes.size())));
    file.Close();
    const int code = ErrorFromWriter(file.IOResult());
    if (code == 0)
        return {};
    if (const std::string& copy = file.KeptCopy(); !copy.empty()) {
        // The earlier file went, or may have gone, in a swap a file server failed: the new
        // one is whole under a hidden name beside it.
        const QString name = KeptCopyName(copy);
        return QStringLiteral("%1; %2, новый остался в файле %3 рядом с ним: сохраните ещё раз")
            .arg(SystemErrorText(code),
                 file.FileGone() ? QStringLiteral("прежнего файла больше нет")
                                 : QStringLiteral("прежний файл мог пропасть"),
                 name);
    }
    return SystemErrorText(code);
}
