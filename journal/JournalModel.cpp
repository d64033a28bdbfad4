/*
 * Presents journal lines owned by the caller as a read-only table: rows_ holds indices into
 * *lines_, and sorting permutes those indices, not the lines. SetLines takes new data, drops the
 * cached collation keys and sorts by the column and direction already chosen; sort changes that
 * choice and carries persistent indexes over. Both go through order(), which compares numbers by
 * value and text by the keys from keysOf. Cell texts are made on demand, so the lines must stay
 * alive and unchanged while the model points at them.
 */
#include "JournalModel.h"

#include <QCollator>
#include <QColor>
#include <algorithm>
#include <numeric>

namespace {

const QColor kWrongAnswer(255, 215, 210);
// Marks a remarks cell that is not empty, whatever the remark says.
const QColor kEdited(255, 235, 170);

// Does no range check: sort and headerData test the column first, and data takes it from a valid
// index.
const LineColumn& columnAt(int column) {
    return AnalysisColumnTable()[size_t(column)];
}

bool isAnswer(int column) {
    return column >= kFirstAnswerColumn && column < kFirstAnswerColumn + kQuestionCount;
}

} // namespace

// lines must not be null, as its size is read at once.
void JournalModel::SetLines(const std::vector<JournalLine>* lines, const QString& base) {
    beginResetModel();
    lines_ = lines;
    // The closing slash makes the prefix test in ShownFile match whole folder names: with base
    // "/a/b", "/a/b/x.txt" shows as "x.txt" while "/a/bc/x.txt" stays whole.
    base_ = base.isEmpty() || base.endsWith(u'/') ? base : base + u'/';
    // Keys belong to positions in the old lines, and those of the file column also depend on
    // base_.
    keys_.clear();
    rows_.resize(lines_->size());
    std::iota(rows_.begin(), rows_.end(), 0);
    order();
    endResetModel();
}

// The pointers lead into the caller's vector and are good only while it stays unchanged.
std::vector<const JournalLine*> JournalModel::ShownLines() const {
    std::vector<const JournalLine*> shown;
    shown.reserve(rows_.size());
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
    return parent.isValid() ? 0 : int(AnalysisColumnTable().size());
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    // rows_ is empty until SetLines has run, so this test also keeps a null lines_ from being
    // read.
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const JournalLine& line = (*lines_)[size_t(rows_[size_t(index.row())])];
    const PupilResult* p = line.result;
    const int column = index.column();
    // Questions count from 1, so the first answer column gives 1; for other columns the number
    // means nothing and is used only once isAnswer holds.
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
    if (column < 0 || column >= columnCount())
        return;
    // Sent before the persistent indexes are listed, because a view may create some of its own in
    // response.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // An index knows only its row, so the line behind it is noted before the sort moves it.
    std::vector<int> rowsBefore;
    for (const QModelIndex& index : before)
        rowsBefore.push_back(rows_[size_t(index.row())]);
    sortColumn_ = column;
    sortOrder_ = order;
    // The parameter hides the method of the same name, hence this->.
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

// Builds a column's keys on first use and keeps them until SetLines. Key i belongs to line i, not
// row i, so sorting leaves them valid, and a map keeps the returned reference good when other
// columns are added.
const std::vector<QCollatorSortKey>& JournalModel::keysOf(int column) {
    auto found = keys_.find(column);
    if (found == keys_.end()) {
        QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
        // Runs of digits compare as numbers, so "9А" comes before "10А".
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(lines_->size());
        for (const JournalLine& line : *lines_)
            keys.push_back(collator.sortKey(column == kFileColumn && line.result
                                                ? ShownFile(*line.result)
                                                : columnAt(column).text(line)));
        found = keys_.emplace(column, std::move(keys)).first;
    }
    return found->second;
}

// Rows by the chosen column; equal ones keep the analysis's order (pupils as the journal sorts
// them, the missing last), which is also the pupil column's own order.
void JournalModel::order() {
    if (!lines_)
        return;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    auto byIndex = [descending](int a, int b) { return descending ? b < a : a < b; };
    if (sortColumn_ == kPupilColumn) {
        std::sort(rows_.begin(), rows_.end(), byIndex);
        return;
    }
    const LineColumn& column = columnAt(sortColumn_);
    if (column.number) {
        // Numbers by value, then what is not a number, as text.
        std::vector<std::optional<qint64>> values(lines_->size());
        bool allNumbers = true;
        for (int i : rows_) {
            values[size_t(i)] = column.number((*lines_)[size_t(i)]);
            allNumbers = allNumbers && values[size_t(i)];
        }
        // Keys are needed only if some shown line has no number; the comparison below reads them
        // only when both values are absent, so it never meets the null pointer.
        const std::vector<QCollatorSortKey>* keys = allNumbers ? nullptr : &keysOf(sortColumn_);
        std::sort(rows_.begin(), rows_.end(), [&](int a, int b) {
            const auto& va = values[size_t(a)];
            const auto& vb = values[size_t(b)];
            int cmp = va && vb ? (*va < *vb   ? -1
                                  : *va > *vb ? 1
                                              : 0)
                      : va     ? -1
                      : vb     ? 1
                               : (*keys)[size_t(a)].compare((*keys)[size_t(b)]);
            // Turns the whole result round, so in descending order the non-numbers come first.
            // Ties still go by rising index, which gives std::sort one definite order.
            if (descending)
                cmp = -cmp;
            return cmp != 0 ? cmp < 0 : a < b;
        });
        return;
    }
    const std::vector<QCollatorSortKey>& keys = keysOf(sortColumn_);
    std::sort(rows_.begin(), rows_.end(), [&](int a, int b) {
        int cmp = keys[size_t(a)].compare(keys[size_t(b)]);
        if (descending)
            cmp = -cmp;
        return cmp != 0 ? cmp < 0 : a < b;
    });
}
