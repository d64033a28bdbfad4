/*
 * Reads a class list and decides whether a results file belongs to one of its pupils. ReadRoster
 * checks the path and the size, then hands the bytes to ParseRoster, which decodes them and cuts
 * each line into a name and a class. RosterMatches later sets one such entry against one parsed
 * result. No state is kept between calls.
 */
#include "Roster.h"

#include "Attempts.h"
#include "Cp1251.h"
#include "Names.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

QString decodeList(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end of the bytes count as an error too.
    // hasError() means something only after the decoding, so the text is made first and dropped if
    // the bytes turn out not to be UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return cp1251::decode(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace

std::vector<RosterEntry> ParseRoster(const QByteArray& bytes) {
    std::vector<RosterEntry> entries;
    // A NUL would cut a name where it goes as a C string: shown as the results' parser shows it.
    for (QString line :
         decodeList(bytes).replace(QChar(0), QChar::ReplacementCharacter).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype tab = line.indexOf(u'\t');
        const qsizetype semicolon = line.indexOf(u';');
        // The first separator of either kind splits the line, and a later one stays in the class.
        // "Иванов Иван;11 Б" splits at 11; with no separator split is -1, and left(-1) gives the
        // whole line as the name.
        qsizetype split = tab < 0 ? semicolon : semicolon < 0 ? tab : std::min(tab, semicolon);
        RosterEntry entry{line.left(split).trimmed(),
                          split < 0 ? QString() : line.mid(split + 1).trimmed()};
        if (!entry.name.isEmpty())
            entries.push_back(entry);
    }
    return entries;
}

std::optional<std::vector<RosterEntry>> ReadRoster(const QString& path, QString* error) {
    // Opening a pipe for reading would wait for a writer.
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = info.exists() ? QStringLiteral("список класса %1 — не файл").arg(path)
                               : QStringLiteral("списка класса %1 нет").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    // A class list is a page of names; anything far larger is not one.
    constexpr qint64 kMaxRosterSize = 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("не открывается список класса %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte past the limit is enough to tell that the file is too large without reading the
    // rest: 1048576 bytes pass, 1048577 are refused.
    const QByteArray bytes = file.read(kMaxRosterSize + 1);
    if (bytes.size() > kMaxRosterSize) {
        *error = QStringLiteral("список класса %1 больше 1 МБ, не читается").arg(path);
        return std::nullopt;
    }
    return ParseRoster(bytes);
}

bool RosterMatches(const RosterEntry& entry, const PupilResult& result) {
    if (entry.schoolClass.isEmpty())
        return CompareKey(entry.name) == CompareKey(PupilName(result));
    return CompareKey(entry.name + entry.schoolClass) == CompareKey(result.pupil);
}
