/*
 * Presents the caller's lines through a permutation: rows_ holds indices into them, and sorting
 * rearranges those indices alone. SetLines installs the lines and applies the sort remembered from
 * before, while sort changes that choice and carries the views' persistent indexes along; both
 * leave the arranging to order(). Text sort keys are cached by line index, so they outlast a new
 * sort but not a new set of lines.
 */
#include "JournalModel.h"

#include "Order.h"

#include <QCollator>
#include <QColor>
#include <algorithm>
#include <numeric>

namespace {

const QColor kWrongAnswer(255, 215, 210);
const QColor kEdited(255, 235, 170);

const JournalColumn& columnAt(int column) {
    return JournalColumnTable()[size_t(column)];
}

bool isAnswer(int column) {
    return column >= kFirstAnswerColumn && column < kFirstAnswerColumn + kQuestionCount;
}

} // namespace

void JournalModel::SetLines(const std::vector<JournalLine>* lines, const QString& base) {
    beginResetModel();
    lines_ = lines;
    // The closing slash keeps the prefix test in ShownFile to whole folder names: with base
    // "/a/b", a file in "/a/bc" is not cut.
    base_ = base.isEmpty() || base.endsWith(u'/') ? base : base + u'/';
    // The cached keys belong to the old lines, and those of the file column to the old base as
    // well.
    keys_.clear();
    rows_.resize(lines_->size());
    std::iota(rows_.begin(), rows_.end(), 0);
    // Done inside the reset, so views first see the new rows already sorted.
    order();
    endResetModel();
}

std::vector<const JournalLine*> JournalModel::ShownLines() const {
    std::vector<const JournalLine*> shown;
    shown.reserve(rows_.size());
    // The pointers lead into the caller's vector and last only as long as its elements stay in
    // place.
    for (int i : rows_)
        shown.push_back(&(*lines_)[size_t(i)]);
    return shown;
}

QString JournalModel::ShownFile(const PupilResult& p) const {
    return !base_.isEmpty() && p.file.startsWith(base_) ? p.file.mid(base_.size()) : p.file;
}

int JournalModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(JournalColumnTable().size());
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    // Before the first SetLines rows_ is empty, so this test also keeps the null lines_ from being
    // read.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const JournalLine& line = (*lines_)[size_t(rows_[size_t(index.row())])];
    const PupilResult* p = line.result;
    const int column = index.column();
    // Questions count from 1: the first answer column gives 1. In other columns the number means
    // nothing, so isAnswer is tested before it is used.
    const int question = column - kFirstAnswerColumn + 1;
    const bool wrong = p && isAnswer(column) && !p->Right(question);
    switch (role) {
    case Qt::DisplayRole:
        return column == kFileColumn && p ? ShownFile(*p) : columnAt(column).text(line);
    case Qt::ToolTipRole:
        if (column == kFileColumn && p)
            return p->file;
        if (column == kPupilColumn)
            return line.pupil;
        if (column == kRemarksColumn && !line.remarks.isEmpty())
            return line.remarks.join(u'\n');
        if (wrong)
            return QStringLiteral("Неверно; правильный ответ %1").arg(QuestionAt(question).correct);
        return {};
    case Qt::BackgroundRole:
        if (column == kRemarksColumn && !line.remarks.isEmpty())
            return kEdited;
        if (wrong)
            return kWrongAnswer;
        return {};
    case Qt::TextAlignmentRole:
        if (isAnswer(column) || columnAt(column).number)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columnCount())
        return columnAt(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void JournalModel::sort(int column, Qt::SortOrder order) {
    // Column -1 is let through, as it stands for the analysis's order.
    if (column < -1 || column >= columnCount())
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    // Line indices are noted before order() runs, because afterwards the old row numbers would
    // lead to other lines.
    for (const QModelIndex& index : before)
        rowsBefore.push_back(rows_[size_t(index.row())]);
    sortColumn_ = column;
    sortOrder_ = order;
    this->order();
    // Selections and the current cell follow their pupils.
    std::vector<int> rowOf(lines_ ? lines_->size() : 0, -1);
    for (size_t row = 0; row < rows_.size(); ++row)
        rowOf[size_t(rows_[row])] = int(row);
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(rowOf[size_t(rowsBefore[size_t(i)])], before[i].column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Makes a column's keys once and returns them by line index, not by row. The reference stays good
// while other columns are added, since a std::map does not move its elements, but SetLines ends
// it.
const std::vector<QCollatorSortKey>& JournalModel::keysOf(int column) {
    auto found = keys_.find(column);
    if (found == keys_.end()) {
        const QCollator collator = RussianCollator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(lines_->size());
        for (size_t i = 0; i < lines_->size(); ++i) {
            const JournalLine& line = (*lines_)[i];
            // A pupil's name as the journal orders it, the same for all the pupil's lines.
            if (column == kPupilColumn && i > 0 && line.pupilIndex == (*lines_)[i - 1].pupilIndex)
                keys.push_back(keys.back());
            else if (column == kPupilColumn)
                keys.push_back(collator.sortKey(
                    NameOrderText(line.result ? PupilName(*line.result) : line.name)));
            else
                keys.push_back(collator.sortKey(column == kFileColumn && line.result
                                                    ? ShownFile(*line.result)
                                                    : columnAt(column).text(line)));
        }
        // Stored under the column, so turning the sort direction or coming back to the column
        // compares ready keys.
        found = keys_.emplace(column, std::move(keys)).first;
    }
    return found->second;
}

// Rows by the chosen column; equal ones keep the analysis's order (class by class, by name
// within a class, the missing last), which is also the order before any column is chosen.
void JournalModel::order() {
    // A sort chosen before there are lines is kept in the fields and takes effect at the next
    // SetLines.
    if (!lines_)
        return;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    const std::vector<JournalLine>& lines = *lines_;
    // The first difference decides, turned round when descending; then the analysis's order.
    auto sortBy = [&](auto compare) {
        std::sort(rows_.begin(), rows_.end(), [&](int a, int b) {
            int cmp = compare(a, b);
            if (descending)
                cmp = -cmp;
            return cmp != 0 ? cmp < 0 : a < b;
        });
    };
    auto sign = [](int a, int b) { return a < b ? -1 : a > b ? 1 : 0; };
    if (sortColumn_ < 0) {
        // Ascending indices are the analysis's order itself; the sort direction is not looked at
        // here.
        std::sort(rows_.begin(), rows_.end());
        return;
    }
    if (sortColumn_ == kClassColumn) {
        sortBy([&](int a, int b) {
            return sign(lines[size_t(a)].classRank, lines[size_t(b)].classRank);
        });
        return;
    }
    if (sortColumn_ == kPupilColumn) {
        // By name across classes, a pupil's lines together; namesakes class by class.
        const std::vector<QCollatorSortKey>& keys = keysOf(kPupilColumn);
        sortBy([&](int a, int b) {
            const int byName = keys[size_t(a)].compare(keys[size_t(b)]);
            // The pupil index parts namesakes, whose name keys compare equal; without it their
            // lines could mix. Descending turns this comparison round too, yet one pupil's lines
            // keep their order.
            return byName != 0 ? byName
                               : sign(lines[size_t(a)].pupilIndex, lines[size_t(b)].pupilIndex);
        });
        return;
    }
    const JournalColumn& column = columnAt(sortColumn_);
    if (column.number) {
        // Numbers by value, then what is not a number, as text.
        std::vector<std::optional<qint64>> values(lines_->size());
        bool allNumbers = true;
        for (int i : rows_) {
            // Each value is read once, ahead of the sort, and stored by line index for the
            // comparisons to use.
            values[size_t(i)] = column.number((*lines_)[size_t(i)]);
            allNumbers = allNumbers && values[size_t(i)];
        }
        // Text keys are made only if some line has no number. The null pointer is never followed,
        // since the comparison reaches for keys only when both values are absent.
        const std::vector<QCollatorSortKey>* keys = allNumbers ? nullptr : &keysOf(sortColumn_);
        std::sort(rows_.begin(), rows_.end(), [&](int a, int b) {
            const auto& va = values[size_t(a)];
            const auto& vb = values[size_t(b)];
            // Ascending, 7 comes before 12, though as text "12" would come first, and lines
            // without a number follow. Descending negates the whole result, so those lines come
            // first, then 12, then 7.
            int cmp = va && vb ? (*va < *vb   ? -1
                                  : *va > *vb ? 1
                                              : 0)
                      : va     ? -1
                      : vb     ? 1
                               : (*keys)[size_t(a)].compare((*keys)[size_t(b)]);
            if (descending)
                cmp = -cmp;
            return cmp != 0 ? cmp < 0 : a < b;
        });
        return;
    }
    // Columns with no number function are compared by their collated text alone.
    const std::vector<QCollatorSortKey>& keys = keysOf(sortColumn_);
    std::sort(rows_.begin(), rows_.end(), [&](int a, int b) {
        int cmp = keys[size_t(a)].compare(keys[size_t(b)]);
        if (descending)
            cmp = -cmp;
        return cmp != 0 ? cmp < 0 : a < b;
    });
}
