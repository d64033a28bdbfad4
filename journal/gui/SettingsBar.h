#pragma once
// The controls of the journal's window that shape the results, laid into its row of controls:
// the marks' thresholds (kept in the user's settings between runs), which attempt counts,
// whether every attempt is listed, when the lesson ended and the class list.
#include "Analysis.h"

#include <QObject>

class FlowLayout;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QSpinBox;

class SettingsBar : public QObject {
    Q_OBJECT

public:
    // The controls go into the row, as children of its widget.
    explicit SettingsBar(FlowLayout* row, QObject* parent = nullptr);

    // What the row holds now (the class filter is the window's).
    AnalysisSettings Settings() const { return settings_; }
    // Reads a class list; the error's text when it cannot be read.
    QString LoadRoster(const QString& path);

Q_SIGNALS:
    void changed();
    // A sentence for the status bar: the thresholds could not be remembered.
    void notice(const QString& text);

private:
    void chooseRoster();
    void update();

    AnalysisSettings settings_;
    QSpinBox* five_;
    QSpinBox* four_;
    QSpinBox* three_;
    QComboBox* attempts_;
    QCheckBox* everyAttempt_;
    QCheckBox* lessonEnded_;
    QDateTimeEdit* lessonEnd_;
    QPushButton* roster_;
    QPushButton* dropRoster_;
};
