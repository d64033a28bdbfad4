#pragma once
// The journal's window: the pupils' table with a filter by class, the chart of right answers
// beside the class average, and the files skipped with their reasons.
#include "Journal.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <memory>

class AnswerChart;
class QComboBox;
class QLabel;
class QProgressBar;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QThread;
class QTimer;
class QTreeWidget;

class JournalWindow : public QMainWindow {
    Q_OBJECT

public:
    JournalWindow();
    ~JournalWindow() override;

    // Reads the paths in the background; what was shown before is replaced when done.
    void Load(const QStringList& paths);
    bool Loading() const { return loader_ != nullptr; }

    // The pupils the filter lets through.
    std::vector<const PupilResult*> ShownPupils() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct LoadState;

    void openFolder();
    void openFiles();
    void saveTable();
    void saveChart();
    void display(Journal journal);
    void refilter();
    void stopLoading();

    Journal journal_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* filter_;
    QTableView* table_;
    QComboBox* classFilter_;
    AnswerChart* chart_;
    QLabel* average_;
    QTreeWidget* skipped_;
    QLabel* status_;
    QProgressBar* progress_;
    QTimer* progressTimer_;
    QElapsedTimer loadClock_;
    QThread* loader_ = nullptr;
    std::shared_ptr<LoadState> loadState_;
};
