/*
 * Fills a grid that can't be edited with one row per question, building new cells on every call
 * and marking the one for the correct option.
 */
#include "ItemTable.h"

#include <QHeaderView>

namespace {

const QColor kKey(200, 230, 201);

} // namespace

ItemTable::ItemTable(QWidget* parent)
    : QTableWidget(kQuestionCount, int(ItemColumns().size()), parent) {
    setHorizontalHeaderLabels(ItemColumns());
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(QStringLiteral("Ответы по вопросам"));
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    SetItems({});
}

void ItemTable::SetItems(const std::array<QuestionItem, kQuestionCount>& items) {
    for (int row = 0; row < kQuestionCount; ++row) {
        const QuestionItem& item = items[size_t(row)];
        const QStringList texts = item.question > 0 ? ItemRow(item) : QStringList();
        for (int column = 0; column < columnCount(); ++column) {
            // A question number not above 0 leaves texts empty, so its row gets blank cells that
            // replace what an earlier call showed.
            auto* cell = new QTableWidgetItem(column < texts.size() ? texts[column] : QString());
            if (column > 0 && column < columnCount() - 1)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Columns 2..5 are the options 1..4.
            if (column == 1 + item.key && item.key > 0) {
                // Key 3 marks column 4; without the test for a key above 0, key 0 would mark
                // column 1.
                cell->setBackground(kKey);
                QFont bold = font();
                bold.setBold(true);
                cell->setFont(bold);
                cell->setToolTip(QStringLiteral("Правильный ответ"));
            }
            // The table takes ownership of the cell and deletes the one it replaces.
            setItem(row, column, cell);
        }
    }
}
