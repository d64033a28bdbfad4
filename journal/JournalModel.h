#pragma once
// The pupils' table as the window shows it: one row per results file over the journal's own
// records (no copy, no item per cell), the columns of JournalColumnTable, a filter by class and
// a sort that a Russian reader expects.
#include "Journal.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <map>
#include <optional>

class JournalModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Columns with a part of their own in the window (JournalColumnTable order).
    enum Column {
        kFileColumn,
        kPupilColumn,
        kClassColumn,
        kCorrectColumn,
        kPercentColumn,
        kPercentInFileColumn,
        kRemarksColumn,
        kFirstAnswerColumn
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Shows the pupils, which the caller keeps unchanged while shown, in the sort chosen last;
    // files are named relative to the folder base.
    void SetPupils(const std::vector<PupilResult>* pupils, const QString& base);
    // Shows the pupils of one class (by CompareKey; "" for those without), or all.
    void SetClassFilter(const std::optional<QString>& classKey);
    // The pupils shown, in the order shown.
    std::vector<const PupilResult*> ShownPupils() const;
    // The file's name as the table shows it: relative to the folder opened.
    QString ShownFile(const PupilResult& pupil) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void select();
    void order();
    const std::vector<QCollatorSortKey>& keysOf(int column);

    const std::vector<PupilResult>* pupils_ = nullptr;
    QString base_;
    std::vector<QString> classKeys_;
    std::optional<QString> classFilter_;
    std::vector<int> rows_; // indices into *pupils_, as shown
    int sortColumn_ = kPupilColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::map<int, std::vector<QCollatorSortKey>> keys_; // per text column, made when first sorted
};
