/*
 * Builds the row of controls that decide how marks and attempts are counted, and keeps their state
 * in settings_. The constructor makes the widgets in wrapping groups and connects them last. A
 * change to a threshold, the attempt rule or the lesson's end goes through update(), which copies
 * the widgets into settings_ and emits changed(). The class list takes a path of its own:
 * LoadRoster() and the drop button edit settings_ directly and emit changed() themselves.
 */
#include "SettingsBar.h"

#include "Application.h"
#include "Errors.h"
#include "FlowLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

// The widgets are made as children of the row's parent widget, which owns them; the members are
// plain pointers into it. The row must therefore already sit on a widget when it is passed in.
SettingsBar::SettingsBar(FlowLayout* row, QObject* parent) : QObject(parent) {
    // A label stays with its box where the row wraps.
    QWidget* host = row->parentWidget();
    // Read before the boxes are made, since each takes its first value from here.
    settings_.marks = StoredMarks();

    // «5» от [90] %: one threshold with its label, the label's key opening it.
    QList<QWidget*> marks = {new QLabel(QStringLiteral("Оценки:"), host)};
    auto addThreshold = [this, host, &marks](const QString& caption, const char* name, int value) {
        auto* box = new QSpinBox(host);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(0, 100);
        box->setSuffix(QStringLiteral(" %"));
        box->setValue(value);
        auto* label = new QLabel(caption, host);
        label->setBuddy(box);
        marks << label << box;
        // Connected only after setValue(): update() reads all three boxes and the later widgets,
        // which do not exist yet at this point.
        connect(box, &QSpinBox::valueChanged, this, [this] { update(); });
        return box;
    };
    five_ = addThreshold(QStringLiteral("«&5» от"), "markFive", settings_.marks.five);
    four_ = addThreshold(QStringLiteral("«&4» от"), "markFour", settings_.marks.four);
    three_ = addThreshold(QStringLiteral("«&3» от"), "markThree", settings_.marks.three);
    row->AddGroup(marks);

    attempts_ = new QComboBox(host);
    attempts_->setObjectName(QStringLiteral("attemptRule"));
    // The rule travels as the item's data, so update() does not depend on the items' order or
    // wording. The first item added becomes the current one, which makes Best the default.
    attempts_->addItem(QStringLiteral("лучшая"), int(AttemptRule::Best));
    attempts_->addItem(QStringLiteral("последняя"), int(AttemptRule::Last));
    attempts_->addItem(QStringLiteral("первая"), int(AttemptRule::First));
    auto* attemptsLabel = new QLabel(QStringLiteral("&Попытка:"), host);
    attemptsLabel->setBuddy(attempts_);
    everyAttempt_ = new QCheckBox(QStringLiteral("&все попытки"), host);
    everyAttempt_->setObjectName(QStringLiteral("everyAttempt"));
    row->AddGroup({attemptsLabel, attempts_, everyAttempt_});

    lessonEnded_ = new QCheckBox(QStringLiteral("&Урок закончился в…"), host);
    lessonEnded_->setObjectName(QStringLiteral("lessonEnded"));
    lessonEnd_ = new QDateTimeEdit(QDateTime::currentDateTime(), host);
    lessonEnd_->setObjectName(QStringLiteral("lessonEnd"));
    lessonEnd_->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    lessonEnd_->setAccessibleName(QStringLiteral("Конец урока"));
    lessonEnd_->setEnabled(false);
    row->AddGroup({lessonEnded_, lessonEnd_});

    roster_ = new QPushButton(QStringLiteral("Список класса…"), host);
    roster_->setObjectName(QStringLiteral("roster"));
    dropRoster_ = new QPushButton(QStringLiteral("Без списка"), host);
    dropRoster_->setObjectName(QStringLiteral("dropRoster"));
    dropRoster_->hide();
    row->AddGroup({roster_, dropRoster_});

    connect(attempts_, &QComboBox::currentIndexChanged, this, [this] { update(); });
    connect(everyAttempt_, &QCheckBox::toggled, this, [this] { update(); });
    connect(lessonEnded_, &QCheckBox::toggled, this, [this](bool on) {
        lessonEnd_->setEnabled(on);
        update();
    });
    connect(lessonEnd_, &QDateTimeEdit::dateTimeChanged, this, [this] { update(); });
    // chooseRoster() throws when the list cannot be read, and Qt does not support an exception
    // leaving a slot, so the call goes through Handle().
    connect(roster_, &QPushButton::clicked, this,
            [this] { Application->Handle([this] { chooseRoster(); }); });
    connect(dropRoster_, &QPushButton::clicked, this, [this] {
        settings_.roster.reset();
        settings_.rosterFile.clear();
        roster_->setText(QStringLiteral("Список класса…"));
        dropRoster_->hide();
        Q_EMIT changed();
    });
}

// Emits changed() even when the thresholds are refused, because another setting may have changed.
// Boxes report each keystroke: with «4» at 70, typing 85 for «5» passes through 8, which turns the
// boxes red and keeps the old marks, then 85 is accepted.
void SettingsBar::update() {
    const MarkThresholds marks{five_->value(), four_->value(), three_->value()};
    // Thresholds out of order would make a mark unreachable: the ones last in order stay.
    const bool ordered = ParseMarks(FormatMarks(marks)).has_value();
    for (QSpinBox* box : {five_, four_, three_})
        box->setStyleSheet(ordered ? QString() : QStringLiteral("color: #c00000"));
    // Stored only when they differ, so ticking a box elsewhere writes nothing. If storing fails,
    // the new marks still apply here and the notice carries the error.
    if (ordered && !(marks == settings_.marks)) {
        settings_.marks = marks;
        if (const QString error = StoreMarks(marks); !error.isEmpty())
            Q_EMIT notice(error);
    }
    settings_.attempts = AttemptRule(attempts_->currentData().toInt());
    settings_.everyAttempt = everyAttempt_->isChecked();
    // An invalid time means no lesson end is set; the report tests isValid() before it counts late
    // files.
    settings_.lessonEnd = lessonEnded_->isChecked() ? lessonEnd_->dateTime() : QDateTime();
    Q_EMIT changed();
}

// Returns an empty string on success, otherwise the error; a failed read leaves the earlier list
// and the button's text as they were.
QString SettingsBar::LoadRoster(const QString& path) {
    QString error;
    auto roster = ReadRoster(path, &error);
    if (!roster)
        return error;
    settings_.roster = std::move(roster);
    settings_.rosterFile = path;
    roster_->setText(QStringLiteral("Список: %1 (%2)")
                         .arg(QFileInfo(path).fileName())
                         .arg(settings_.roster->size()));
    dropRoster_->show();
    Q_EMIT changed();
    return {};
}

void SettingsBar::chooseRoster() {
    const QString path = QFileDialog::getOpenFileName(
        roster_->window(), QStringLiteral("Список класса"), QString(),
        QStringLiteral("Списки (*.txt *.csv *.TXT *.CSV);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    if (const QString error = LoadRoster(path); !error.isEmpty())
        throw Exception(error.toStdString());
}
