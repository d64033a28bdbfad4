// The quiz against a model of it: random sequences of what a pupil can do, applied to the
// real windows, and after every event the windows, the shared state, the save dialog's path
// and the folder saved into must agree with what the model says they should be.
//
// Each seed is one test; a failure names its seed and event. To replay one seed:
//   model_test --gtest_filter='Seeds/ModelTest.AgreesWithTheModel/<seed>'
// SUVELAR_MODEL_EVENTS sets the number of events per seed (default 250).
#include "QuizFixture.h"
#include "QuizTexts.h"
#include "ResultsLayout.h"
#include "TestSupport.h"
#include "Windows1251.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <deque>
#include <random>
#include <sys/resource.h>
#include <utility>

namespace {

// ---------------------------------------------------------------------------------------
// The model: what the quiz holds and shows, as it is meant to behave.

constexpr int kQuestions = 18;
// Correct option of question k at index k - 1. The numbers stand here on their own, so a changed
// answer in the quiz fails the test until it is changed here too.
constexpr int kKey[kQuestions] = {3, 1, 1, 2, 2, 4, 1, 3, 1, 3, 3, 2, 4, 4, 2, 4, 1, 3};
// Page of question k at index k - 1: questions 1 to 3 share page 1, question 18 has page 9 to
// itself.
constexpr int kPageOf[kQuestions] = {1, 1, 1, 2, 2, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 9};

// Must equal the path stored with the save dialog, since the first comparison checks it. It does
// not begin with a slash, so save() treats it as a relative path and expects only its last part to
// be proposed.
const QString kInitialPath =
    QStringLiteral("C:\\Documents and Settings\\Admin\\Рабочий стол\\Результат.txt");

// In the order of Model::names; registration() uses one index for both.
const char16_t* const kPrompts[4] = {u"Введите Фамилию", u"Введите Имя", u"Введите Отчество",
                                     u"Введите Класс"};

constexpr int kFieldLimit = 255; // the registration prompt's field, in UTF-16 units

// Only these two end a line here. U+0085, which Generator also produces, stays in the text.
bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// What a one-line field takes of pasted text: its first line.
QString firstLine(const QString& text) {
    // Without a break the whole text is taken; "ab\ncd" gives "ab", and a text that starts with a
    // break gives nothing.
    const auto end = std::find_if(text.begin(), text.end(), isLineBreak);
    return text.left(end - text.begin());
}

// What a field takes of typed text: control characters do not go in.
QString typedPart(const QString& text) {
    // Goes by code points, so a surrogate pair is kept as one character. Tabs and line breaks are
    // dropped, while the soft hyphen and the zero-width space are format characters, not controls,
    // and stay.
    QString kept;
    for (const char32_t c : text.toUcs4())
        if (QChar::category(c) != QChar::Other_Control)
            kept += QString::fromUcs4(&c, 1);
    return kept;
}

// The title of the error box: the program's file name up to its first full stop, the first
// letter as it is and the rest in small letters.
QString applicationTitle() {
    // Taken from the running program, which here is the test itself, so the expected title follows
    // the name of the test's executable.
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

// Plain data with no link to the windows: Driver changes it beside them, and compare() reads both.
// Its starting values must match windows that were just created.
struct Model {
    int current = 1;  // the question on offer; 19 once all are answered
    int selected = 0; // the option button chosen last, 0 before the first answer
    int correctCount = 0;
    int percent = 0;
    // Question k has the pupil's answer at 2k - 1 and the correct one at 2k; 37 is the percentage
    // and index 0 is not used.
    QString box[38]; // Edit1..Edit37
    bool testShown = false;
    bool gridShown = false;
    bool choiceShown = false; // "Выбор теста"
    QString title;            // Label2
    QString names[4];         // Surname, FirstName, Patronymic, SchoolClass
    QString savePath = kInitialPath;
    // Keyed by path relative to the folder, as snapshot() returns it, so the two maps can be
    // compared directly.
    QMap<QString, QByteArray> folder; // the folder saved into

    // After the last answer current is 19; the minimum keeps the index inside the table and the
    // page at 9.
    int page() const { return kPageOf[std::min(current, kQuestions) - 1]; }

    // Needs current to be at most 18, which step() checks before it offers an answer. Answering
    // question 18 with option 3 selects button 4 * 17 + 3 = 71 and leaves current at 19.
    void answer(int option) {
        const int k = current++;
        selected = 4 * (k - 1) + option;
        if (option == kKey[k - 1])
            ++correctCount;
        // The boxes are filled while the grid is still hidden; finish() only brings them into
        // view.
        box[2 * k - 1] = QString::number(option);
        box[2 * k] = QString::number(kKey[k - 1]);
        if (k == kQuestions)
            finish();
    }

    // Reached by the last answer or by the finishing button at any point. It leaves current alone,
    // so a test ended early can be opened again at the same question.
    void finish() {
        testShown = false;
        gridShown = true;
        // Always out of 18, however many were answered. Adding 9 before the division rounds: 12
        // right give 1209 / 18 = 67, and 5 right give 509 / 18 = 28. A half cannot occur because
        // 100 / 18 reduces to 50 / 9.
        percent = (correctCount * 100 + 9) / 18; // to the nearest; there are no halves
        box[37] = QString::number(percent);
    }

    // Names left empty still leave their blanks, so three cancelled prompts put three spaces
    // before the fourth word.
    QString confirmation() const {
        return names[0] + u' ' + names[1] + u' ' + names[2] + QStringLiteral(" учащийся ") +
               names[3] + QStringLiteral(" класса. Вы зарегистрировались. Начнем тестирование?");
    }

    // Built from the box texts as they stand at the moment of saving, the pupil's edits included,
    // while the percentage is passed as the computed number. The last line ends in CR LF too.
    QByteArray file() const {
        QByteArray bytes;
        for (const QString& line : ExpectedResultsLines(names, box, percent))
            bytes += windows1251::encode(line) + "\r\n";
        return bytes;
    }
};

// ---------------------------------------------------------------------------------------
// Input as a pupil gives it.

void sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}) {
    // sendEvent delivers at once, so when this returns the widget has dealt with both events and
    // the model can be compared without running the event loop.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

void paste(QWidget* widget, const QString& text) {
    // Goes through the clipboard and the field's own Ctrl+V, so the field applies its own rules to
    // the text. What the clipboard held before is lost.
    QApplication::clipboard()->setText(text);
    sendKey(widget, Qt::Key_V, Qt::ControlModifier);
}

// A left click where a pupil would make it (a radio button's circle, a push button's middle);
// the widget must be the one on top there. Returns what was wrong, if anything.
QString click(QWidget* widget) {
    QPoint at = widget->rect().center();
    // Where the circle lies inside the button depends on the style, so the style is asked for its
    // rectangle.
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        at = radio->style()
                 ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio)
                 .center();
    }
    QWidget* window = widget->window();
    // childAt finds the topmost visible child at that point. A hidden widget skips this check,
    // which lets reselect() send a click to a button that is no longer shown.
    if (widget->isVisible() && window->childAt(widget->mapTo(window, at)) != widget)
        return widget->objectName() + QStringLiteral(" is covered where it is clicked");
    const QPointF global = widget->mapToGlobal(QPointF(at));
    // Press and release carry the same point, since a button counts a click only when it is
    // released over itself. On release no button is held any more, hence NoButton.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // For a button that opens a modal box this returns only after the box has closed, so its
    // answers must be queued beforehand.
    QApplication::sendEvent(widget, &release);
    return {};
}

// Answers the modal boxes as they open, without waiting on a timer, and notes what each one
// showed; a box nobody expected is a failure and is closed.
class Boxes {
public:
    using Action = std::function<void(QDialog*)>;
    struct Seen {
        QString title;
        QString text;  // the message, or the prompt
        QString field; // an input box's field as it opened
        QStringList buttons;
    };

    // Call this before the event that opens the box: the event does not return while the box is
    // open, so nothing could be queued later.
    void expect(Action action) { actions_.push_back(std::move(action)); }
    // Empties the list as it hands it over, so each event is checked against its own boxes only.
    std::vector<Seen> take() { return std::exchange(seen_, {}); }
    int pending() const { return int(actions_.size()); }
    // Clears answers left over when a box did not open; otherwise they would go to the boxes of a
    // later event and blur the report.
    void drop() { actions_.clear(); }

private:
    void answer(QDialog* dialog) {
        // Everything is noted before the action runs, because the action types into the box or
        // closes it.
        Seen seen{dialog->windowTitle(), {}, {}, {}};
        if (auto* message = dialog->findChild<QLabel*>(QStringLiteral("Message")))
            seen.text = message->text();
        else if (dialog->objectName() == QStringLiteral("InputBox"))
            seen.text = dialog->findChild<QLabel*>()->text();
        if (dialog->objectName() == QStringLiteral("InputBox"))
            seen.field = dialog->findChild<QLineEdit*>()->text();
        // The file dialog's buttons are left out; save() gives an empty button list, which
        // expectSeen() does not check.
        if (!qobject_cast<QFileDialog*>(dialog))
            for (auto* b : dialog->findChildren<QPushButton*>())
                seen.buttons << b->text();
        seen_.push_back(seen);
        if (actions_.empty()) {
            // The mark makes the title differ from the expected one, so expectSeen() reports it.
            // Closing the box lets the blocked handler return instead of hanging the test.
            seen_.back().title.prepend(QStringLiteral("unexpected: "));
            dialog->done(0);
            return;
        }
        const Action action = std::move(actions_.front());
        // Removed before it runs, so a box that opens during the action meets the next answer in
        // the queue and not this one again.
        actions_.pop_front();
        action(dialog);
    }

    std::deque<Action> actions_;
    std::vector<Seen> seen_;
    // Declared last so that it is created after the queue and the list its callback uses, and
    // destroyed before them. The callback holds this, so a Boxes object must stay where it was
    // built.
    ModalWatch watch_{[this](QDialog* dialog) { answer(dialog); }};
};

QPushButton* buttonCaptioned(QDialog* d, const QString& caption) {
    // Compares the caption whole, shortcut mark included: the button is found as "&Yes", not as
    // "Yes".
    for (auto* b : d->findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// The ways a pupil leaves a box: its button, the keyboard, the close box.
enum class Leave { Button, Enter, Escape, CloseBox };

void leave(QDialog* d, Leave how, const QString& button) {
    // A key goes to whatever has the focus, as it would from a real keyboard; with no focus set it
    // goes to the box itself.
    QWidget* focus = d->focusWidget() ? d->focusWidget() : d;
    switch (how) {
    case Leave::Button:
        if (QPushButton* b = buttonCaptioned(d, button))
            return b->click();
        // Without such a button the box is closed all the same, so that the test goes on.
        return d->done(0);
    case Leave::Enter:
        return sendKey(focus, Qt::Key_Return);
    case Leave::Escape:
        return sendKey(focus, Qt::Key_Escape);
    case Leave::CloseBox:
        d->close();
        return;
    }
}

// Words for the event log only; the caption is used just for Leave::Button.
QString describe(Leave how, const QString& button) {
    switch (how) {
    case Leave::Button:
        return button;
    case Leave::Enter:
        return QStringLiteral("Enter");
    case Leave::Escape:
        return QStringLiteral("Esc");
    case Leave::CloseBox:
        return QStringLiteral("close box");
    }
    return {};
}

// Prints a text with its control characters and line breaks made visible.
QString visible(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        // Covers the controls below 0x20, DEL and 0x80 to 0x9F; a line feed prints as \x0a.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F ||
            (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    // The number is the length of the original text, while the limit of 40 applies to the printed
    // form, where an escape counts as four characters. A plain text of 300 letters prints its
    // first 20 and then (300).
    return shown.size() > 40 ? shown.left(20) + QStringLiteral("…(%1)").arg(text.size()) : shown;
}

// Declared ahead because Driver::expectSeen() uses it before its definition.
QString textDifference(const QString& program, const QString& model);

// ---------------------------------------------------------------------------------------
// Random input.

class Generator {
public:
    // The seed fixes the whole run, because every choice is drawn from this one source. One draw
    // added or removed anywhere changes all events after it, and the standard distributions may
    // give other sequences with another library.
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Gives 0 to n - 1; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // An item listed twice is twice as likely. The result refers into the list given, which lasts
    // only until the end of the calling expression, so callers copy it.
    template <class T> const T& pick(std::initializer_list<T> items) {
        return items.begin()[below(int(items.size()))];
    }

    // A piece of text: mostly short, sometimes longer than any field takes, of letters
    // the code page has, letters it lacks, blanks and control characters.
    QString text() {
        // In 8 % of cases 250 to 329, around and beyond the prompt's limit of 255; in about 9 %
        // empty; otherwise 1 to 12. This counts draws, and a character from outside the basic
        // plane adds two units.
        const int length = chance(0.08) ? 250 + below(80) : chance(0.1) ? 0 : 1 + below(12);
        QString out;
        for (int i = 0; i < length; ++i) {
            switch (below(10)) {
            case 0:
            case 1:
                // 0x21 + 0 to 0x21 + 0x5D, that is "!" to "~"; the blank comes from its own case.
                out += QChar(char16_t(0x21 + below(0x5E))); // printable ASCII
                break;
            case 2:
            case 3:
            case 4:
                out += QChar(char16_t(0x0410 + below(64))); // А..я
                break;
            case 5:
                out += pick<char16_t>({u' ', u' ', u'\u00A0', u'\u00AD'});
                break;
            case 6:
                out += pick<char16_t>({u'Ё', u'ё', u'№', u'€', u'«', u'»', u'—', u'‰', u'ў'});
                break;
            case 7: // no Windows-1251 form
                out += pick<char16_t>({u'é', u'Ω', u'中', u'ß', u'∑', u'\u200B', u'\uFFFD'});
                break;
            case 8:
                // Each is a surrogate pair in UTF-16, which exercises the cut at the field's limit
                // and Backspace over two units.
                out += pick<QString>({QStringLiteral("😀"), QStringLiteral("𝔸")});
                break;
            case 9:
                // Typed and pasted text treat these differently: typing drops them all, pasting
                // stops at a line break and keeps the others.
                out += pick<char16_t>({u'\t', u'\n', u'\r', u'\x01', u'\x1B', u'\x7F', u'\u0085'});
                break;
            }
        }
        return out;
    }

private:
    std::mt19937 rng_;
};

// ---------------------------------------------------------------------------------------
// The driver: picks an event that the windows allow, applies it to them and to the model.

class Driver {
public:
    Driver(unsigned seed, const QString& folder) : gen_(seed), dir_(folder) {
        // A file standing where the faulty paths want a folder.
        QFile f(dir_ + QStringLiteral("/f"));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        // Recorded with the same bytes as written, because snapshot() lists this file too and the
        // first comparison would otherwise report it.
        model_.folder.insert(QStringLiteral("f"), "x");
    }

    // Applies one event; returns what it was. Problems met on the way go to `problems`.
    QString step(QStringList& problems) {
        // note() writes through this pointer, so the caller's list has to outlive the step, and
        // note() may be called only during one.
        problems_ = &problems;
        enum Event { Option, Reselect, Finish, Test1, CloseTest, Register, Info, Edit, Save };
        // Registration and information are open in every state, so the list is never empty. The
        // other events join only when the model says their controls are there to use.
        std::vector<std::pair<Event, int>> weighted = {{Register, 4}, {Info, 2}};
        if (model_.testShown && model_.current <= kQuestions)
            weighted.push_back({Option, 30});
        if (model_.selected)
            weighted.push_back({Reselect, 2});
        if (model_.testShown)
            weighted.insert(weighted.end(), {{Finish, 3}, {CloseTest, 3}});
        // Less likely while the test is already open, where choosing it again should change
        // nothing but the title.
        if (model_.choiceShown)
            weighted.push_back({Test1, model_.testShown ? 2 : 8});
        if (model_.gridShown)
            weighted.insert(weighted.end(), {{Edit, 12}, {Save, 6}});
        int total = 0;
        for (const auto& w : weighted)
            total += w.second;
        // Each weight takes its share of the range. At the start the total is 6: a roll of 0 to 3
        // falls to Register, while 4 or 5 leaves 0 or 1 after subtracting 4 and falls to Info.
        int roll = gen_.below(total);
        Event event = weighted.front().first;
        for (const auto& w : weighted) {
            if ((roll -= w.second) < 0) {
                event = w.first;
                break;
            }
        }
        switch (event) {
        case Option:
            return option();
        case Reselect:
            return reselect();
        case Finish:
            note(click(Form2->Button1));
            model_.finish();
            return QStringLiteral("Закончить тест");
        case Test1:
            Form1->N3->trigger();
            // Only the window and the title change: current, the answers and the grid stay, so the
            // test resumes where it was left.
            model_.testShown = true;
            model_.title = QStringLiteral("Тест 1");
            return QStringLiteral("Тест 1");
        case CloseTest:
            // Closing is not finishing: neither the grid nor the percentage is touched.
            Form2->close();
            model_.testShown = false;
            return QStringLiteral("close the test window");
        case Register:
            return registration();
        case Info:
            return information();
        case Edit:
            return edit();
        case Save:
            return save();
        }
        return {};
    }

    const Model& model() const { return model_; }
    Boxes& boxes() { return boxes_; }

private:
    void note(const QString& problem) {
        // An empty text means no problem, so the result of a check such as click() can be passed
        // in directly.
        if (!problem.isEmpty())
            *problems_ << problem;
    }

    // Checks the boxes that opened against those expected, in order.
    void expectSeen(const std::vector<Boxes::Seen>& expected) {
        const auto seen = boxes_.take();
        // Reported and cleared here, so one missing box does not make every later event fail as
        // well.
        if (boxes_.pending()) {
            note(QStringLiteral("%1 expected box(es) never opened").arg(boxes_.pending()));
            boxes_.drop();
        }
        // Runs to the longer of the two lists, so both missing and surplus boxes are named.
        for (size_t i = 0; i < std::max(seen.size(), expected.size()); ++i) {
            if (i >= seen.size()) {
                note(QStringLiteral("box %1 missing: ").arg(i) + expected[i].title);
                continue;
            }
            if (i >= expected.size()) {
                note(QStringLiteral("box %1 not expected: ").arg(i) + seen[i].title + u' ' +
                     visible(seen[i].text));
                continue;
            }
            const auto& s = seen[i];
            const auto& e = expected[i];
            const QString box = QStringLiteral("box %1 (%2)").arg(i).arg(e.title);
            if (s.title != e.title)
                note(box + QStringLiteral(" has the title ") + s.title);
            if (s.text != e.text)
                note(box + QStringLiteral(" text: ") + textDifference(s.text, e.text));
            // The prompts are expected with an empty field, so a name kept from an earlier
            // registration and offered again would be reported.
            if (s.field != e.field)
                note(box + QStringLiteral(" opened with ") + visible(s.field));
            // An empty list of expected buttons means they are not checked, as for the save
            // dialog.
            if (!e.buttons.isEmpty() && s.buttons != e.buttons)
                note(box + QStringLiteral(" has the buttons ") + s.buttons.join(u','));
        }
    }

    QString option() {
        const int option = 1 + gen_.below(4);
        // For question 5, option 2 this is 4 * 4 + 2 = 18.
        const int n = 4 * (model_.current - 1) + option;
        note(click(Form2->RadioButton[size_t(n)]));
        // Put together before the model answers, since answering moves current to the next
        // question.
        const QString what =
            QStringLiteral("question %1, option %2").arg(model_.current).arg(option);
        model_.answer(option);
        return what;
    }

    // The button chosen last is selected still (and hidden): choosing it again does nothing.
    QString reselect() {
        // The model is left as it is, so the comparison after this event fails if the click
        // counted as a new answer.
        click(Form2->RadioButton[size_t(model_.selected)]);
        return QStringLiteral("RadioButton%1 again").arg(model_.selected);
    }

    // One registration prompt: cancelled, or filled by typing and pasting and confirmed.
    // Returns what the field held when it closed.
    QString fillPrompt(QString& log) {
        // Nothing opens yet: the answer is queued, and the text the field should end with is
        // worked out ahead. A cancelled prompt counts as empty, so it does not keep the name of an
        // earlier registration.
        if (gen_.chance(0.25)) {
            const Leave how = gen_.pick({Leave::Button, Leave::Escape, Leave::CloseBox});
            boxes_.expect([how](QDialog* d) { leave(d, how, QStringLiteral("Cancel")); });
            log += QStringLiteral(" [") + describe(how, QStringLiteral("Cancel")) + u']';
            return {};
        }
        QString field;
        // One to three pieces go into the same field, each typed or pasted, so the limit can be
        // reached in the middle of any of them.
        std::vector<std::pair<bool, QString>> pieces; // pasted?, text
        for (int i = 1 + gen_.below(3); i > 0; --i) {
            const bool pasted = gen_.chance(0.3);
            QString text = gen_.text();
            pieces.push_back({pasted, text});
            // The field takes up to its limit; a character that does not fit whole is cut.
            const QString takes = pasted ? firstLine(text) : typedPart(text);
            if (pasted) {
                // The first line is taken before the cut to the limit. The field never exceeds 255
                // units, so the count given to left() never becomes negative, which would return
                // the whole text.
                field += takes.left(kFieldLimit - field.size());
            } else {
                // Cut by units, one character at a time: with 254 units in the field an emoji
                // leaves only its first half, and with 255 nothing more goes in.
                for (const char32_t c : takes.toUcs4())
                    field += QString::fromUcs4(&c, 1).left(kFieldLimit - field.size());
            }
        }
        const Leave how = gen_.pick({Leave::Button, Leave::Enter});
        // The pieces are copied into the action, because it runs when the prompt opens, after this
        // function has returned.
        boxes_.expect([pieces, how](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>();
            for (const auto& [pasted, text] : pieces) {
                if (pasted) {
                    paste(edit, text);
                } else {
                    // The key code is 0, so a line feed or escape character arrives as text and
                    // does not act as the Enter or Esc key. Control characters are sent too, to
                    // see that the field refuses them.
                    for (const char32_t c : text.toUcs4())
                        sendKey(edit, 0, Qt::NoModifier, QString::fromUcs4(&c, 1));
                }
            }
            leave(d, how, QStringLiteral("OK"));
        });
        for (const auto& [pasted, text] : pieces)
            log += (pasted ? QStringLiteral(" paste\"") : QStringLiteral(" type\"")) +
                   visible(text) + u'"';
        log += QStringLiteral(" [") + describe(how, QStringLiteral("OK")) + u']';
        return field;
    }

    QString registration() {
        QString log = QStringLiteral("Регистрация:");
        std::vector<Boxes::Seen> expected;
        for (int i = 0; i < 4; ++i) {
            // Kept as fold() returns it, since the shared names, the confirmation and the saved
            // file are all compared with this form. The prompts are filled in order, one draw
            // sequence per prompt.
            model_.names[i] = windows1251::fold(fillPrompt(log));
            expected.push_back({QStringLiteral("Регистрация: %1 шаг из 4").arg(i + 1),
                                QString::fromUtf16(kPrompts[i]),
                                QString(),
                                {QStringLiteral("OK"), QStringLiteral("Cancel")}});
        }
        // Must come after the loop, because the confirmation is made from all four names.
        expected.push_back({QStringLiteral("Information"),
                            model_.confirmation(),
                            {},
                            {QStringLiteral("&Yes"), QStringLiteral("&No")}});
        const Leave how =
            gen_.pick({Leave::Button, Leave::Button, Leave::Enter, Leave::Escape, Leave::CloseBox});
        // Drawn even when the box is left another way, in which case it has no effect.
        const QString button = gen_.chance(0.6) ? QStringLiteral("&Yes") : QStringLiteral("&No");
        boxes_.expect([how, button](QDialog* d) { leave(d, how, button); });
        log += QStringLiteral(" confirm by ") + describe(how, button);
        // Enter counts as Yes; Esc and the close box count as No, and then no warning follows.
        const bool yes =
            how == Leave::Enter || (how == Leave::Button && button == QStringLiteral("&Yes"));
        if (yes) {
            // The letter put in between is a Latin c. Texts are compared exactly, so its Cyrillic
            // twin would be reported as a difference.
            expected.push_back({QStringLiteral("Warning"),
                                QStringLiteral("Выберите те") + QChar(u'c') + QStringLiteral("т"),
                                {},
                                {QStringLiteral("OK")}});
            const Leave close =
                gen_.pick({Leave::Button, Leave::Enter, Leave::Escape, Leave::CloseBox});
            boxes_.expect([close](QDialog* d) { leave(d, close, QStringLiteral("OK")); });
            // Nothing in the model takes this back: a later registration answered with No leaves
            // the menu shown.
            model_.choiceShown = true;
        }
        // By now five or six answers are queued. The call returns after the last box has closed,
        // and only then can the boxes be checked.
        Form1->N1->trigger();
        expectSeen(expected);
        return log;
    }

    QString information() {
        const bool instruction = gen_.chance(0.5);
        const Leave how = gen_.pick({Leave::Button, Leave::Enter, Leave::Escape, Leave::CloseBox});
        boxes_.expect([how](QDialog* d) { leave(d, how, QStringLiteral("OK")); });
        (instruction ? Form1->N9 : Form1->N10)->trigger();
        const auto seen = boxes_.take();
        // Exactly one box may open and its answer must be used up; otherwise there is no seen[0]
        // to rely on, or an answer would be left for the next event.
        if (seen.size() != 1 || boxes_.pending()) {
            note(QStringLiteral("the message did not open once"));
            boxes_.drop();
        } else if (instruction) {
            expectSeenOne(seen[0], kInstruction);
        } else {
            // The about text's own wording is free; its joins and ending are not.
            const QString& text = seen[0].text;
            if (!text.startsWith(QStringLiteral("Программа \"Сувелар 1.0\"")) &&
                !text.contains(QStringLiteral("\"Сувелар 1.0\"")))
                note(QStringLiteral("the about text does not name the program"));
            // Checks the blanks at the joins: one space before and after the words about the
            // classes, with no full stop before them, and two spaces before the closing sentence,
            // which must end the text.
            if (!text.contains(QRegularExpression(
                    QStringLiteral("[^. ] для учащихся 10-11 классов\\. "
                                   "[^ ].*\\.  Ждите новой версии программы\\.$"))))
                note(QStringLiteral("the about text is joined wrongly: ") + text);
            // The text is compared with itself here, so only the title and the button are checked.
            expectSeenOne(seen[0], text);
        }
        return (instruction ? QStringLiteral("Инструкция by ") : QStringLiteral("Об авторе by ")) +
               describe(how, QStringLiteral("OK"));
    }

    void expectSeenOne(const Boxes::Seen& seen, const QString& text) {
        if (seen.title != QStringLiteral("Information") || seen.text != text ||
            seen.buttons != QStringList({QStringLiteral("OK")}))
            note(QStringLiteral("the message showed \"%1\" [%2]: %3")
                     .arg(seen.title, seen.buttons.join(u','), visible(seen.text)));
    }

    // Typing into a box of the grid: after its end, over all of it, pasted, or rubbed out.
    QString edit() {
        // Any of the 37 boxes, the percentage included. Editing that one changes its text but not
        // the computed percent, which the file is still built with.
        const int n = 1 + gen_.below(37);
        TEdit* box = Form1->Edit[size_t(n)];
        // A reference, so the changes below go straight into the model. Unlike the prompt's field,
        // these boxes have no length limit in the model.
        QString& text = model_.box[n];
        const QString input = gen_.text();
        switch (gen_.below(4)) {
        case 0:
            // End puts the cursor after the text and drops any selection, so that what is typed is
            // appended.
            sendKey(box, Qt::Key_End);
            for (const char32_t c : input.toUcs4())
                sendKey(box, 0, Qt::NoModifier, QString::fromUcs4(&c, 1));
            text += typedPart(input);
            return QStringLiteral("Edit%1: type \"%2\"").arg(n).arg(visible(input));
        case 1:
            sendKey(box, Qt::Key_A, Qt::ControlModifier);
            for (const char32_t c : input.toUcs4())
                sendKey(box, 0, Qt::NoModifier, QString::fromUcs4(&c, 1));
            // If only control characters were typed, nothing goes in and the selected text stays.
            if (!typedPart(input).isEmpty()) // the first character typed replaces all
                text = typedPart(input);
            // Drops the selection that remains when nothing typed was accepted.
            sendKey(box, Qt::Key_End);
            return QStringLiteral("Edit%1: select all, type \"%2\"").arg(n).arg(visible(input));
        case 2:
            sendKey(box, Qt::Key_End);
            paste(box, input);
            // Pasted text keeps its control characters other than line breaks, whereas typed text
            // loses them.
            text += firstLine(input);
            return QStringLiteral("Edit%1: paste \"%2\"").arg(n).arg(visible(input));
        default: {
            const int times = 1 + gen_.below(4);
            sendKey(box, Qt::Key_End);
            for (int i = 0; i < times; ++i) {
                sendKey(box, Qt::Key_Backspace);
                // One character goes, a pair of surrogates being one.
                const bool pair = text.size() > 1 && text.back().isLowSurrogate() &&
                                  text[text.size() - 2].isHighSurrogate();
                // With "a" and an emoji, three units, one Backspace leaves "a". On an empty text
                // chop() does nothing, as Backspace does in the box.
                text.chop(pair ? 2 : 1);
            }
            return QStringLiteral("Edit%1: %2 × Backspace").arg(n).arg(times);
        }
        }
    }

    QString save() {
        // What the dialog proposes: the path chosen last, in its folder; the whole path where
        // that folder is gone; the name alone for a path that is not one of this system's.
        const QString last = model_.savePath;
        const QFileInfo lastInfo(last);
        // False for the stored starting path, which is relative here, and after a save into
        // /missing/ or under the file f, where no such folder exists.
        const bool folderHere = lastInfo.isAbsolute() && lastInfo.dir().exists();
        // After a save to r.txt in the test's folder this is "r.txt"; after one into /missing/ it
        // is the full path; for the starting path it is the part after the last backslash.
        const QString proposedName =
            lastInfo.isAbsolute() && !folderHere
                ? last
                : last.split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
        // Shared because check is copied into the queued action: all copies write to this one
        // string, which is read at the end. It stays empty if the proposal was right.
        auto proposal = std::make_shared<QString>();
        auto check = [proposal, proposedName, folderHere, last](QDialog* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            auto* name = d->findChild<QLineEdit*>(kSaveDialogFileNameEdit);
            if (!dialog || !name) {
                *proposal = QStringLiteral("not the save dialog");
                return;
            }
            if (name->text() != proposedName)
                *proposal = QStringLiteral("proposed the name ") + name->text();
            else if (folderHere &&
                     dialog->directory().absolutePath() != QFileInfo(last).absolutePath())
                *proposal =
                    QStringLiteral("proposed the folder ") + dialog->directory().absolutePath();
        };
        // Only the title counts in this entry: the empty text and field match what Boxes notes for
        // a file dialog, and an empty button list is not checked.
        std::vector<Boxes::Seen> expected = {{QStringLiteral("Сохранить как..."), {}, {}, {}}};

        QString log;
        // A cancelled save leaves both the remembered path and the folder as they were.
        if (gen_.chance(0.15)) {
            const int how = gen_.below(3);
            boxes_.expect([check, how](QDialog* d) {
                check(d);
                if (how == 0)
                    buttonOfRole(d, QDialogButtonBox::RejectRole)->click();
                else
                    leave(d, how == 1 ? Leave::Escape : Leave::CloseBox, {});
            });
            note(click(Form1->Button2));
            log = QStringLiteral("save, cancelled");
        } else {
            enum Kind { Good, MissingFolder, FileAsFolder, FullDisk };
            // Four of the seven entries are good saves, the rest one of each failure.
            const Kind kind =
                gen_.pick({Good, Good, Good, Good, MissingFolder, FileAsFolder, FullDisk});
            // Few names, so files are often written again. No question before overwriting is
            // expected, and a name without an extension is saved as typed.
            const QString name =
                gen_.pick({QStringLiteral("r.txt"), QStringLiteral("Итоги"),
                           QStringLiteral("итоги 2.text"), QStringLiteral("Результат.txt")});
            QString path = dir_ + u'/' + name;
            QString error;
            switch (kind) {
            case Good:
                break;
            case MissingFolder:
                path = dir_ + QStringLiteral("/missing/") + name;
                error = QStringLiteral("Invalid filename.");
                break;
            case FileAsFolder:
                path = dir_ + QStringLiteral("/f/") + name;
                error = QStringLiteral("Invalid filename.");
                break;
            case FullDisk:
                // The code the system gives when a write passes the file size limit set below.
                error = QStringLiteral("I/O error %1.").arg(EFBIG); // any other failure
                break;
            }
            boxes_.expect([check, path](QDialog* d) {
                check(d);
                auto* box = d->findChild<QLineEdit*>(kSaveDialogFileNameEdit);
                if (!box)
                    return d->done(0);
                // The pupil types into the name box, which has the focus then: a file
                // selected in the list gives way to the name typed.
                QApplication::setActiveWindow(d);
                box->setFocus();
                // The full path goes into the name box, so the dialog's current folder does not
                // matter.
                box->setText(path);
                buttonOfRole(d, QDialogButtonBox::AcceptRole)->click();
                // If the dialog did not accept the path it is closed here, so the test cannot
                // hang; the comparison then shows what is missing.
                if (d->isVisible())
                    d->done(0);
            });
            if (!error.isEmpty()) {
                const Leave how =
                    gen_.pick({Leave::Button, Leave::Enter, Leave::Escape, Leave::CloseBox});
                // Queued after the dialog's own answer, because the error box opens second.
                boxes_.expect([how](QDialog* d) { leave(d, how, QStringLiteral("OK")); });
                expected.push_back({applicationTitle(), error, {}, {QStringLiteral("OK")}});
            }
            {
                // A disk that takes no more than 600 bytes of a file.
                rlimit saved{};
                void (*handler)(int) = nullptr;
                if (kind == FullDisk) {
                    ::getrlimit(RLIMIT_FSIZE, &saved);
                    // By default this signal ends the process when a write passes the limit;
                    // ignored, it lets the write fail with EFBIG.
                    handler = std::signal(SIGXFSZ, SIG_IGN);
                    rlimit lowered = saved;
                    // Only the soft limit is lowered, so the old value can be set again. The model
                    // expects this save to fail whatever the texts are, so the results file has to
                    // be longer than 600 bytes.
                    lowered.rlim_cur = 600;
                    ::setrlimit(RLIMIT_FSIZE, &lowered);
                }
                note(click(Form1->Button2));
                // The limit holds for the whole process, so it is lifted as soon as the click
                // returns, before anything else writes a file.
                if (kind == FullDisk) {
                    ::setrlimit(RLIMIT_FSIZE, &saved);
                    std::signal(SIGXFSZ, handler);
                }
            }
            // A failed save is remembered as well: the next dialog has to propose the path that
            // did not work.
            model_.savePath = path;
            // After a failure the folder must be unchanged: no partial file, and an older file of
            // the same name still with its old bytes.
            if (error.isEmpty())
                model_.folder.insert(name, model_.file());
            log = QStringLiteral("save to ") + QDir(dir_).relativeFilePath(path) +
                  (kind == FullDisk ? QStringLiteral(" on a full disk") : QString());
        }
        expectSeen(expected);
        note(*proposal);
        return log;
    }

    Generator gen_;
    QString dir_;
    Model model_;
    Boxes boxes_;
    QStringList* problems_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// The comparison.

// Where two files part, line by line.
QString lineDifference(const QByteArray& program, const QByteArray& model) {
    // Split at the line feed only, so the carriage return stays at the end of each line and a
    // missing one shows up.
    const QList<QByteArray> a = program.split('\n'), b = model.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        // value() gives an empty line past the end, so files of different length can be compared
        // too. Lines are shown decoded and as hex, which tells apart bytes that look alike as
        // text.
        const QByteArray x = a.value(i), y = b.value(i);
        if (x != y)
            return QStringLiteral("line %1 reads \"%2\" (%3), the model's \"%4\" (%5)")
                .arg(i + 1)
                .arg(visible(windows1251::decode(x)), QString::fromLatin1(x.toHex(' ')),
                     visible(windows1251::decode(y)), QString::fromLatin1(y.toHex(' ')));
    }
    return {};
}

// Two texts around the first place where they part.
QString textDifference(const QString& program, const QString& model) {
    qsizetype at = 0;
    while (at < program.size() && at < model.size() && program[at] == model[at])
        ++at;
    // Shows 30 characters starting 12 before the difference: a difference at 20 prints from 8, one
    // at 5 prints from the start. Positions count from 0.
    const qsizetype from = std::max<qsizetype>(0, at - 12);
    return QStringLiteral("part at character %1 of %2/%3: program \"%4\", model \"%5\"")
        .arg(at)
        .arg(program.size())
        .arg(model.size())
        .arg(visible(program.mid(from, 30)), visible(model.mid(from, 30)));
}

void differ(QStringList& out, const QString& what, const QString& program, const QString& model) {
    if (program != model)
        out << what + QStringLiteral(": ") + textDifference(program, model);
}

// Takes numbers and yes-or-no states alike; a state prints as 1 or 0.
void differ(QStringList& out, const QString& what, long long program, long long model) {
    if (program != model)
        out << what + QStringLiteral(": program %1, model %2").arg(program).arg(model);
}

// Collects every difference instead of stopping at the first, so one report shows all that an
// event upset.
QStringList compare(const Model& m, const QString& folder) {
    QStringList out;
    differ(out, QStringLiteral("CorrectCount"), CorrectCount, m.correctCount);
    differ(out, QStringLiteral("Percent"), Percent, m.percent);
    const QString* names[4] = {&Surname, &FirstName, &Patronymic, &SchoolClass};
    const char* nameOf[4] = {"Surname", "FirstName", "Patronymic", "SchoolClass"};
    for (int i = 0; i < 4; ++i)
        differ(out, QString::fromLatin1(nameOf[i]), *names[i], m.names[i]);
    for (int n = 1; n <= 37; ++n) {
        // The texts are compared even while the grid is hidden, so a wrong answer box is found at
        // the answer that filled it.
        differ(out, QStringLiteral("Edit%1").arg(n), Form1->Edit[size_t(n)]->text(), m.box[n]);
        differ(out, QStringLiteral("Edit%1 shown").arg(n), Form1->Edit[size_t(n)]->isVisible(),
               m.gridShown);
    }
    // Label2, the title, is shown from the start; the other labels come with the grid.
    for (int n = 1; n <= 26; ++n)
        differ(out, QStringLiteral("Label%1 shown").arg(n), Form1->Label[size_t(n)]->isVisible(),
               n == 2 || m.gridShown);
    differ(out, QStringLiteral("Button2 shown"), Form1->Button2->isVisible(), m.gridShown);
    differ(out, QStringLiteral("Label2"), Form1->Label[2]->text(), m.title);
    differ(out, QStringLiteral("Выбор теста shown"), Form1->N2->isVisible(), m.choiceShown);
    differ(out, QStringLiteral("Form1 shown"), Form1->isVisible(), true);
    differ(out, QStringLiteral("Form2 shown"), Form2->isVisible(), m.testShown);

    for (int k = 1; k <= kQuestions; ++k) {
        // isVisibleTo asks whether the control would show if Form2 did, so the check holds while
        // the test window is closed. With current at 19 no caption box is shown.
        differ(out, QStringLiteral("RadioGroup%1 shown").arg(k),
               Form2->RadioGroup[size_t(k)]->isVisibleTo(Form2), k == m.current);
        // Pictures of earlier pages stay shown: at question 4, on page 2, pictures 1 to 5 are
        // expected.
        differ(out, QStringLiteral("Image%1 shown").arg(k),
               Form2->Image[size_t(k)]->isVisibleTo(Form2), kPageOf[k - 1] <= m.page());
    }
    for (int n = 1; n <= 4 * kQuestions; ++n) {
        TRadioButton* b = Form2->RadioButton[size_t(n)];
        // Rounds up to the button's question: buttons 1 to 4 give 1, button 5 gives 2 and button
        // 72 gives 18.
        differ(out, QStringLiteral("RadioButton%1 shown").arg(n), b->isVisibleTo(Form2),
               (n + 3) / 4 == m.current);
        // At most one of the 72 buttons is selected, across all questions, and none before the
        // first answer.
        differ(out, QStringLiteral("RadioButton%1 selected").arg(n), b->isChecked(),
               n == m.selected);
    }
    differ(out, QStringLiteral("Button1 shown"), Form2->Button1->isVisibleTo(Form2), true);
    differ(out, QStringLiteral("save dialog's path"), Form1->SaveDialog1->FileName, m.savePath);

    // Takes in hidden entries and subfolders, so a leftover temporary file or a newly made
    // "missing" folder is reported.
    const auto files = snapshot(folder);
    // Both maps are sorted by key, so the joined names match exactly when the same entries exist.
    differ(out, QStringLiteral("files"), QStringList(files.keys()).join(u','),
           QStringList(m.folder.keys()).join(u','));
    // Compares contents only where both sides have the file; a missing one was already reported by
    // name.
    for (auto it = m.folder.begin(); it != m.folder.end(); ++it)
        if (files.contains(it.key()) && files.value(it.key()) != it.value())
            out << it.key() + QStringLiteral(": ") +
                       lineDifference(files.value(it.key()), it.value());
    return out;
}

int eventsPerSeed() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("SUVELAR_MODEL_EVENTS", &ok);
    // Unset, not a number, zero or negative all fall back to 250.
    return ok && n > 0 ? n : 250;
}

class ModelTest : public QuizFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ModelTest, AgreesWithTheModel) {
    ASSERT_TRUE(windows1251::available());
    const int seed = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The driver's model starts in its initial state, so the windows must be new at this point,
    // with no event applied before.
    Driver driver(unsigned(seed), dir.path());
    std::deque<QString> history;
    const int events = eventsPerSeed();
    for (int i = 0; i < events; ++i) {
        QStringList problems;
        const QString event = driver.step(problems);
        history.push_back(QStringLiteral("  %1: %2").arg(i).arg(event));
        // Keeps the last 25 events, the current one included, to hold the report to a readable
        // length.
        if (history.size() > 25)
            history.pop_front();
        // Compared after every event, so the failure names the event that caused it. FAIL leaves
        // the test at once, because later events would only repeat the same difference.
        problems += compare(driver.model(), dir.path());
        if (!problems.isEmpty()) {
            QStringList last(history.begin(), history.end());
            FAIL() << "seed " << seed << ", event " << i << " (" << event.toStdString() << "):\n  "
                   << problems.join(QStringLiteral("\n  ")).toStdString()
                   << "\nthe events before it:\n"
                   << last.join(u'\n').toStdString()
                   << "\nreplay: model_test --gtest_filter='Seeds/ModelTest.AgreesWithTheModel/"
                   << seed << "'";
        }
    }
    RecordProperty("events", events);
}

// Seeds 0 to 39. The number in a test's name is its index in this range, which equals the seed
// only because the range starts at 0 and steps by 1; the replay command relies on that.
INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest, ::testing::Range(0, 40));

} // namespace
