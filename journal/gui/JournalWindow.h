#pragma once
// The journal's window: the pupils' table with a filter by class and the settings that shape
// marks and attempts, the chart of right answers and the questions' table beside the class
// average, and the files skipped with their reasons.
#include "Analysis.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTime>
#include <memory>

class AnswerChart;
class FileSystem;
class FrozenColumnView;
class ItemTable;
class JournalLoader;
class JournalModel;
class QCheckBox;
class QComboBox;
class SettingsBar;
class QLabel;
class QProgressBar;
class QTimer;
class QTreeWidget;

class JournalWindow : public QMainWindow {
    Q_OBJECT

public:
    JournalWindow();
    ~JournalWindow() override;

    // Reads the paths in the background; what was shown before is replaced when done. A load
    // asked for before this one ends unseen. Watched (as a folder opened any way is, until the
    // teacher unticks "Следить за папкой"), the folders among the paths are read again as
    // their files appear, change or go; one that stops answering (its server down) keeps what
    // was read, says so in the status line and is read again until it answers.
    void Load(const QStringList& paths, bool watch = true);
    bool Watching() const;
    bool Loading() const;

    // The files of the lines shown, in the order shown.
    std::vector<const PupilResult*> ShownPupils() const;
    // What the table, chart and questions show.
    const ClassAnalysis& Analysis() const { return analysis_; }
    SettingsBar* Settings() const { return settings_; }
    // The file system the saves go through: the system's, or a test's that fails its calls.
    void SaveThrough(FileSystem& fs) { saveFs_ = &fs; }

    // Loads whose window has gone or that a later load replaced, still reading: each stops at
    // its next file, and the application waits for them as it ends.
    static int LoadsLeftRunning();

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void openFolder();
    void openFiles();
    void saveTable();
    void saveChart();
    void saveWorkbook();
    void saveReport();
    void printReport();
    AnalysisSettings analysisSettings() const;
    void display(std::shared_ptr<const Journal> journal, bool again = false);
    void readingEnded(const Journal& journal);
    void showStatus();
    QString troubleText() const;
    void refilter();
    void fitColumns();
    void keepLeastSize();

    JournalLoader* loader_;
    std::shared_ptr<const Journal> journal_; // shown
    QString base_;                           // the folder the table names files relative to
    ClassAnalysis analysis_;
    JournalModel* model_;
    QWidget* actions_; // the buttons and settings, wrapping
    SettingsBar* settings_;
    ItemTable* items_;
    FrozenColumnView* table_;
    QComboBox* classFilter_;
    AnswerChart* chart_;
    QLabel* average_;
    QTreeWidget* skipped_;
    QLabel* status_;
    QProgressBar* progress_;
    QTimer* progressTimer_;
    QCheckBox* watch_;
    QStringList paths_; // what the load shown read
    QTime updated_;     // when it was last read
    QTime whole_;       // when it was last read with nothing unanswered
    QElapsedTimer loadClock_;
    FileSystem* saveFs_ = nullptr; // the system's
};
