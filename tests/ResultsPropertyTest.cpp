// The results file under random texts. Whatever the names and the answer boxes hold, the
// file has 25 lines, each ended by CR LF, whose bytes read back as the texts given, with "?"
// for a character that Windows-1251 lacks. A line break could only split a line, so the
// one-line boxes the texts come from must never hold one, whatever is put into them.
#include "QuizFixture.h"
#include "ResultsLayout.h"
#include "Windows1251.h"

#include "TextFile.h"

#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <iostream>
#include <random>

namespace {

constexpr unsigned kSeed = 20240611;

// A file system that keeps the file in memory.
class MemoryFileSystem : public FileSystem {
public:
    int Open(const char*, int, mode_t) override {
        bytes.clear();
        return kDescriptor;
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (fd != kDescriptor) {
            errno = EBADF;
            return -1;
        }
        bytes.append(static_cast<const char*>(data), qsizetype(size));
        return ssize_t(size);
    }
    int Fsync(int) override { return 0; }
    int Close(int) override { return 0; }
    int Rename(const char*, const char*) override {
        ++renamed;
        return 0;
    }
    int Unlink(const char*) override { return 0; }

    QByteArray bytes;
    int renamed = 0;

private:
    static constexpr int kDescriptor = 1000;
};

bool isBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

QString firstLine(const QString& text) {
    return text.left(std::find_if(text.begin(), text.end(), isBreak) - text.begin());
}

class Texts {
public:
    explicit Texts(unsigned seed) : rng_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // What a one-line box may hold: any UTF-16 code unit but CR and LF (NUL, controls,
    // lone surrogates and characters beyond the first plane included), mostly short.
    QString oneLine() {
        QString text = any();
        text.removeIf(isBreak);
        return text;
    }

    // The same with line breaks among it: CR, LF and CR LF.
    QString withBreaks() {
        QString text = any();
        for (int i = 1 + below(3); i > 0; --i)
            text.insert(below(int(text.size()) + 1),
                        QStringList{QStringLiteral("\r"), QStringLiteral("\n"),
                                    QStringLiteral("\r\n")}[below(3)]);
        return text;
    }

    int percent() {
        switch (below(10)) {
        case 0:
            return std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(rng_);
        case 1:
            return below(2) ? INT_MIN : INT_MAX;
        default:
            return below(101);
        }
    }

private:
    QString any() {
        // Mostly short; some longer than a registration prompt takes, a few far longer.
        const int roll = below(100);
        const int length = roll < 15   ? 0
                           : roll < 85 ? 1 + below(20)
                           : roll < 97 ? 50 + below(250)
                                       : 1000 + below(1000);
        QString text;
        for (int i = 0; i < length; ++i) {
            switch (below(6)) {
            case 0: // any code unit at all
                text += QChar(char16_t(below(0x10000)));
                break;
            case 1: // a character of the code page, through its table
                text += windows1251::decode(QByteArray(1, char(0x20 + below(0xE0))));
                break;
            case 2:
                text += QChar(char16_t(0x20 + below(0x5F)));
                break;
            case 3:
                text += QChar(char16_t(0x0400 + below(0x60))); // Cyrillic
                break;
            case 4: { // beyond the first plane
                const char32_t c = char32_t(0x10000 + below(0x100000));
                text += QString::fromUcs4(&c, 1);
                break;
            }
            default:
                text += QChar(char16_t(below(0x20))); // controls, NUL included
                break;
            }
        }
        return text;
    }

    std::mt19937 rng_;
};

QString shown(const QString& text) {
    QString out;
    for (const QChar c : text.left(60))
        out += c.unicode() < 0x20 || c.isSurrogate()
                   ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'))
                   : QString(c);
    return out;
}

// The file's lines, by their CR LF ends; empty when the bytes do not end in one.
QList<QByteArray> linesOf(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (qsizetype end; (end = bytes.indexOf("\r\n", from)) >= 0; from = end + 2)
        lines << bytes.mid(from, end - from);
    if (from != bytes.size())
        return {};
    return lines;
}

// Checks a file against the texts it was written from; the first fault found, if any.
QString faultIn(const QByteArray& bytes, const QStringList& expected) {
    const QList<QByteArray> lines = linesOf(bytes);
    if (lines.size() != 25)
        return QStringLiteral("%1 CR LF lines; the file ends with %2")
            .arg(lines.size())
            .arg(QString::fromLatin1(bytes.right(4).toHex(' ')));
    for (int i = 0; i < 25; ++i) {
        if (lines[i].contains('\r') || lines[i].contains('\n'))
            return QStringLiteral("line %1 holds a line break").arg(i + 1);
        if (lines[i] != windows1251::encode(expected[i]))
            return QStringLiteral("line %1 reads \"%2\", given \"%3\"")
                .arg(i + 1)
                .arg(shown(windows1251::decode(lines[i])), shown(windows1251::fold(expected[i])));
    }
    return {};
}

using ResultsProperty = QuizFixture;

// The answer boxes filled by setting their text, or by pasting into them text that may
// hold line breaks; the names as a registration could leave them.
TEST_F(ResultsProperty, AnyTextsGiveTwentyFiveLinesThatReadBack) {
    ASSERT_TRUE(windows1251::available());
    Texts texts(kSeed);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int runs = 1000;
    int inputs = 0;
    for (int run = 0; run < runs; ++run) {
        QString names[4];
        for (QString& name : names)
            name = texts.oneLine();
        QString box[37];
        const bool pasted = run % 2;
        for (int n = 1; n <= 36; ++n) {
            TEdit* edit = Form1->Edit[size_t(n)];
            if (pasted) {
                const QString text = texts.withBreaks();
                edit->clear();
                QApplication::clipboard()->setText(text);
                edit->paste();
                box[n] = firstLine(text);
            } else {
                box[n] = texts.oneLine();
                edit->setText(box[n]);
            }
            ASSERT_EQ(edit->text(), box[n]) << "run " << run << ", Edit" << n;
        }
        Surname = names[0];
        FirstName = names[1];
        Patronymic = names[2];
        SchoolClass = names[3];
        Percent = texts.percent();
        inputs += 4 + 36 + 1;

        // Most runs keep the file in memory; every tenth goes to disk.
        QByteArray bytes;
        if (run % 10 == 0) {
            const QString path = dir.filePath(QStringLiteral("r.txt"));
            Form1->SaveResults(path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        } else {
            MemoryFileSystem memory;
            Form1->SaveResults(dir.filePath(QStringLiteral("m.txt")), memory);
            ASSERT_EQ(memory.renamed, 1);
            bytes = memory.bytes;
        }
        const QString fault = faultIn(bytes, ExpectedResultsLines(names, box, Percent));
        ASSERT_TRUE(fault.isEmpty())
            << "run " << run << " (seed " << kSeed << "): " << fault.toStdString();
    }
    RecordProperty("inputs", inputs);
    std::cout << runs << " files from " << inputs << " random inputs\n";
}

// However text gets into a box, no line break goes with it: of text with breaks only its
// first line goes in, at the cursor, and text set as a whole keeps its first line.
TEST_F(ResultsProperty, BoxesTakeOnlyTheFirstLineOfWhatIsPutIn) {
    TEdit* edit = Form1->Edit[1];
    enum How { Paste, Insert, InputMethod, SetText };
    auto put = [edit](How how, const QString& text) {
        switch (how) {
        case Paste: {
            QApplication::clipboard()->setText(text);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(edit, &press);
            break;
        }
        case Insert:
            edit->insert(text);
            break;
        case InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(edit, &commit);
            break;
        }
        case SetText:
            edit->setText(text);
            break;
        }
    };

    const struct {
        How how;
        QString before;
        int cursor;
        QString text;
        QString after;
    } cases[] = {
        {Paste, QString(), 0, QStringLiteral("Иванов\r\n"), QStringLiteral("Иванов")},
        {Paste, QStringLiteral("abcd"), 2, QStringLiteral("X\r\nY\nZ"), QStringLiteral("abXcd")},
        {Paste, QStringLiteral("ab"), 2, QStringLiteral("\nxyz"), QStringLiteral("ab")},
        {Insert, QStringLiteral("ab"), 0, QStringLiteral("1\r2"), QStringLiteral("1ab")},
        {Insert, QStringLiteral("ab"), 1, QStringLiteral("\t\u0001"), QStringLiteral("a\t\u0001b")},
        {InputMethod, QStringLiteral("ab"), 2, QStringLiteral("c\nd"), QStringLiteral("abc")},
        {SetText, QStringLiteral("old"), 3, QStringLiteral("p\r\nq"), QStringLiteral("p")},
        {SetText, QStringLiteral("old"), 0, QStringLiteral("\n"), QString()},
    };
    for (const auto& c : cases) {
        edit->setText(c.before);
        edit->setCursorPosition(c.cursor);
        put(c.how, c.text);
        EXPECT_EQ(edit->text(), c.after) << c.how << " \"" << shown(c.text).toStdString() << '"';
    }

    // And at random, into every kind of box the program has.
    Texts texts(kSeed + 1);
    for (int run = 0; run < 2000; ++run) {
        TEdit* box = Form1->Edit[size_t(1 + texts.below(37))];
        const QString before = texts.oneLine().left(200);
        const int cursor = texts.below(int(before.size()) + 1);
        const QString text = texts.withBreaks();
        const How how = How(texts.below(4));
        box->setText(before);
        box->setCursorPosition(cursor);
        if (how == Insert)
            box->insert(text);
        else if (how == SetText)
            box->setText(text);
        else if (how == Paste) {
            QApplication::clipboard()->setText(text);
            box->paste();
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(box, &commit);
        }
        const QString expected = how == SetText
                                     ? firstLine(text)
                                     : before.left(cursor) + firstLine(text) + before.mid(cursor);
        ASSERT_EQ(box->text(), expected) << "run " << run << ", way " << how << ", \""
                                         << shown(text).toStdString() << "\" at " << cursor;
    }
}

// The registration prompt is a one-line box too: pasted names keep their first line.
TEST_F(ResultsProperty, PastedNamesKeepTheirFirstLine) {
    const QString pasted[4] = {QStringLiteral("Иванов\r\n"), QStringLiteral("Иван\nИванович"),
                               QStringLiteral("\r\nПётр"), QStringLiteral("10А\r")};
    ModalScript script;
    for (const QString& text : pasted)
        script.then([text](QDialog* d) {
            auto* field = d->findChild<QLineEdit*>();
            QApplication::clipboard()->setText(text);
            field->paste();
            pressKey(field, Qt::Key_Return);
        });
    script.then(pressButton(QStringLiteral("&No")));
    Form1->N1Click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(Surname, QStringLiteral("Иванов"));
    EXPECT_EQ(FirstName, QStringLiteral("Иван"));
    EXPECT_EQ(Patronymic, QString());
    EXPECT_EQ(SchoolClass, QStringLiteral("10А"));

    Form2->FinishTest();
    MemoryFileSystem memory;
    Form1->SaveResults(QStringLiteral("/nowhere/r.txt"), memory);
    QString names[4] = {Surname, FirstName, Patronymic, SchoolClass};
    QString box[37];
    EXPECT_EQ(faultIn(memory.bytes, ExpectedResultsLines(names, box, 0)), QString());
}

} // namespace
