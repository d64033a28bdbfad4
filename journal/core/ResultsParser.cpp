#include "ResultsParser.h"

#include "Cp1251.h"
#include "ResultsFormat.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

bool isOptionDigit(QStringView text) {
    return text.size() == 1 && text[0] >= u'1' && text[0] <= u'4';
}

// The quiz's answers are single digits: one shared string for each keeps ten thousand pupils'
// tables small, and reading them allocates nothing.
const QString& optionText(int option) {
    static const std::array<QString, 4> digits = {QStringLiteral("1"), QStringLiteral("2"),
                                                  QStringLiteral("3"), QStringLiteral("4")};
    return digits[size_t(option - 1)];
}

QString shared(QStringView text) {
    return isOptionDigit(text) ? optionText(text[0].unicode() - u'0') : text.toString();
}

const QString& keyText(int k) {
    return optionText(QuestionAt(k).correct);
}

} // namespace

bool PupilResult::Right(int k) const {
    return answers[size_t(k - 1)] == keyText(k);
}

namespace {

bool allDigits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The answer and correct-answer columns of row k, or false when the line is not that row.
bool splitRow(int k, QStringView line, QString& answer, QString& correct) {
    static const std::array<QString, kQuestionCount> labels = [] {
        std::array<QString, kQuestionCount> made;
        for (int row = 1; row <= kQuestionCount; ++row)
            made[size_t(row - 1)] = ResultsRowLabel(row);
        return made;
    }();
    static const QString middle = ResultsRowMiddle();
    static const QString end = ResultsRowEnd();
    const QString& label = labels[size_t(k - 1)];
    if (line.size() < label.size() + middle.size() + end.size() || !line.startsWith(label) ||
        !line.endsWith(end))
        return false;
    const QStringView inner = line.sliced(label.size(), line.size() - label.size() - end.size());
    // An edited box could hold the middle too; the first one found splits the row.
    const qsizetype at = inner.indexOf(middle);
    if (at < 0)
        return false;
    answer = shared(inner.first(at));
    correct = shared(inner.sliced(at + middle.size()));
    return true;
}

// What the columns and the percentage say about editing before the file was saved.
QStringList remarksOn(const PupilResult& p) {
    QStringList remarks;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QString& answer = p.answers[size_t(k - 1)];
        const QString& shown = p.keyShown[size_t(k - 1)];
        const QString& key = keyText(k);
        // An unanswered question leaves both columns empty.
        if (shown != key && !(shown.isEmpty() && answer.isEmpty()))
            remarks << (shown.isEmpty() ? QStringLiteral("А%1: правильный ответ стёрт").arg(k)
                                        : QStringLiteral("А%1: правильный ответ «%2» вместо %3")
                                              .arg(QString::number(k), shown, key));
        if (!shown.isEmpty() && !isOptionDigit(answer))
            remarks << (answer.isEmpty() ? QStringLiteral("А%1: ответ стёрт").arg(k)
                                         : QStringLiteral("А%1: ответ «%2» — не цифра от 1 до 4")
                                               .arg(QString::number(k), answer));
    }
    if (p.percentInFile != QString::number(p.percent))
        remarks << QStringLiteral("процент в файле %1, по ответам %2")
                       .arg(p.percentInFile, QString::number(p.percent));
    return remarks;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// How a file came to be in the encoding it is in, when not as the quiz wrote it.
enum class Resaved { No, Utf8, Utf16 };

// The text of the bytes: UTF-16 after its byte-order mark (Notepad's "Unicode"), UTF-8 when
// they are that (a text editor's re-save, with or without a byte-order mark), else
// Windows-1251 as the quiz writes. A results file always holds "№", which in Windows-1251 is
// a byte that UTF-8 never has alone, so the two cannot be confused.
QString decodeResults(const QByteArray& bytes, Resaved& resaved) {
    QByteArrayView body(bytes);
    const bool le = body.startsWith("\xFF\xFE");
    if (le || body.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        QString text = decoder.decode(body.sliced(2));
        if (!decoder.hasError()) {
            resaved = Resaved::Utf16;
            return text;
        }
    }
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    if (bom)
        body = body.sliced(3);
    // The heading's " №" as the quiz writes it: a blank, then a byte UTF-8 never has there.
    const bool windows1251 = !bom && body.contains(QByteArrayView(" \xB9"));
    const bool plainAscii = std::all_of(
        body.begin(), body.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    if (!windows1251 && (bom || !plainAscii)) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(body);
        if (!decoder.hasError()) {
            resaved = Resaved::Utf8;
            return text;
        }
    }
    resaved = Resaved::No;
    return cp1251::decode(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace

ParsedResults ParseResults(const QByteArray& bytes) {
    ParsedResults out;
    auto notResults = [&out](const QString& why) {
        out.reason = QStringLiteral("не файл результатов: ") + why;
        return out;
    };
    if (bytes.isEmpty())
        return notResults(QStringLiteral("пустой"));
    Resaved resaved = Resaved::No;
    QString text = decodeResults(bytes, resaved);
    // A NUL would end a name wherever it goes as a C string (the workbook's library takes
    // those): it is shown as the replacement character, and said.
    const bool nul = text.contains(QChar(0));
    if (nul)
        text.replace(QChar(0), QChar::ReplacementCharacter);
    // Lines end in CR LF as written, or LF once a copy has passed through other hands; the last
    // line end may be missing. Blanks after a line's end and blank lines after the last are
    // what an editor leaves: read past, and named.
    QList<QStringView> lines = QStringView(text).split(u'\n');
    if (text.endsWith(u'\n'))
        lines.removeLast();
    bool trailingBlanks = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView& line = lines[n];
        if (n + 1 < lines.size() || text.endsWith(u'\n'))
            if (line.endsWith(u'\r'))
                line.chop(1);
        qsizetype end = line.size();
        while (end > 0 && isBlank(line[end - 1]))
            --end;
        if (end < line.size()) {
            trailingBlanks = true;
            line.truncate(end);
        }
    }
    bool blankLinesAfter = false;
    while (lines.size() > kResultsLineCount && lines.back().isEmpty()) {
        lines.removeLast();
        blankLinesAfter = true;
    }
    PupilResult& p = out.pupil;
    if (!lines.isEmpty() && lines.front().endsWith(ResultsHeaderEnd()))
        p.pupil = lines.front().chopped(ResultsHeaderEnd().size()).toString();
    if (lines.size() != kResultsLineCount)
        return notResults(
            QStringLiteral("строк %1, а не %2").arg(lines.size()).arg(kResultsLineCount));
    auto line = [&lines](int n) { return lines[n - 1]; };

    if (!line(1).endsWith(ResultsHeaderEnd()))
        return notResults(QStringLiteral("строка 1 не кончается словом «класс»"));
    p.schoolClass = SchoolClassOf(p.pupil);
    if (!line(2).isEmpty())
        return notResults(QStringLiteral("строка 2 не пустая"));
    static const QString dashes = ResultsDashLine();
    for (int n : {3, 5, kResultsLineCount - 1})
        if (line(n) != dashes)
            return notResults(QStringLiteral("строка %1 — не черта таблицы").arg(n));
    if (line(4) != ResultsHeading())
        return notResults(QStringLiteral("строка 4 — не заголовок таблицы"));
    for (int k = 1; k <= kQuestionCount; ++k) {
        const int n = kResultsFirstRowLine + k - 1;
        QString& answer = p.answers[size_t(k - 1)];
        QString& key = p.keyShown[size_t(k - 1)];
        if (!splitRow(k, line(n), answer, key))
            return notResults(QStringLiteral("строка %1 — не строка вопроса А%2").arg(n).arg(k));
    }
    const QStringView last = line(kResultsLineCount);
    const qsizetype digitsFrom = ResultsPercentStart().size();
    if (last.startsWith(ResultsPercentStart()) && last.endsWith(u'%'))
        p.percentInFile = last.sliced(digitsFrom, last.size() - digitsFrom - 1).toString();
    if (!allDigits(p.percentInFile))
        return notResults(
            QStringLiteral("строка %1 — не процент выполнения").arg(kResultsLineCount));

    for (int k = 1; k <= kQuestionCount; ++k)
        p.correct += p.Right(k) ? 1 : 0;
    p.percent = PercentOf(p.correct);
    if (resaved != Resaved::No)
        p.remarks << (resaved == Resaved::Utf8 ? QStringLiteral("сохранён заново в UTF-8")
                                               : QStringLiteral("сохранён заново в UTF-16"));
    if (nul)
        p.remarks << QStringLiteral("нулевой байт показан как «\uFFFD»");
    if (trailingBlanks)
        p.remarks << QStringLiteral("пробелы в конце строк");
    if (blankLinesAfter)
        p.remarks << QStringLiteral("пустые строки в конце файла");
    p.remarks << remarksOn(p);
    return out;
}

QString SchoolClassOf(const QString& pupil) {
    const qsizetype lastBlank = pupil.lastIndexOf(u' ');
    if (lastBlank < 0)
        return {};
    const QString last = pupil.mid(lastBlank + 1);
    // From -1 lastIndexOf would search from the end again.
    const qsizetype before = lastBlank > 0 ? pupil.lastIndexOf(u' ', lastBlank - 1) : -1;
    const QString previous = pupil.mid(before + 1, lastBlank - before - 1);
    bool number = false;
    const int grade = previous.toInt(&number);
    if (!last.isEmpty() && number && allDigits(previous) && grade >= 1 && grade <= 11)
        return previous + u' ' + last;
    return last;
}
