#pragma once
// The pupils' table as the window shows it: one row per line of the analysis (no copy, no item
// per cell), the columns of JournalColumnTable, and a sort that a Russian reader expects.
#include "Analysis.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <map>
#include <optional>

class JournalModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows the lines, which the caller keeps unchanged while shown, in the sort chosen last;
    // files are named relative to the folder base.
    void SetLines(const std::vector<JournalLine>* lines, const QString& base);
    // The lines shown, in the order shown.
    std::vector<const JournalLine*> ShownLines() const;
    // The file's name as the table shows it: relative to the folder opened.
    QString ShownFile(const PupilResult& pupil) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void order();
    const std::vector<QCollatorSortKey>& keysOf(int column);

    const std::vector<JournalLine>* lines_ = nullptr;
    QString base_;
    std::vector<int> rows_; // indices into *lines_, as shown
    int sortColumn_ = -1;   // none: the analysis's order
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::map<int, std::vector<QCollatorSortKey>> keys_; // per text column, made when first sorted
};
