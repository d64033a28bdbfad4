#pragma once
// The journal's window: the pupils' table with a filter by class, the chart of right answers
// beside the class average, and the files skipped with their reasons.
#include "Journal.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <memory>
#include <optional>

class AnswerChart;
class FrozenColumnView;
class JournalModel;
class QComboBox;
class QLabel;
class QProgressBar;
class QThread;
class QTimer;
class QTreeWidget;

class JournalWindow : public QMainWindow {
    Q_OBJECT

public:
    JournalWindow();
    ~JournalWindow() override;

    // Reads the paths in the background; what was shown before is replaced when done. A load
    // asked for before this one ends unseen.
    void Load(const QStringList& paths);
    bool Loading() const { return loadState_ != nullptr; }

    // The pupils the filter lets through, in the order shown.
    std::vector<const PupilResult*> ShownPupils() const;

    // Loads whose window has gone or that a later load replaced, still reading: each stops at
    // its next file, and the application waits for them as it ends.
    static int LoadsLeftRunning();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct LoadState;

    void openFolder();
    void openFiles();
    void saveTable();
    void saveChart();
    void display(Journal journal, const QString& base);
    void refilter();
    void fitColumns();
    void abandonLoad();

    Journal journal_;
    QHash<QString, ClassSummary> summaries_; // per class shown ("" for all), once per load
    JournalModel* model_;
    FrozenColumnView* table_;
    QComboBox* classFilter_;
    AnswerChart* chart_;
    QLabel* average_;
    QTreeWidget* skipped_;
    QLabel* status_;
    QProgressBar* progress_;
    QTimer* progressTimer_;
    QElapsedTimer loadClock_;
    std::shared_ptr<LoadState> loadState_;
    QThread* loader_ = nullptr;
};
