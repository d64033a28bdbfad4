#pragma once
// The questions' table in the window: how many chose each option, the key's count marked.
#include "ItemAnalysis.h"

#include <QTableWidget>

class ItemTable : public QTableWidget {
    Q_OBJECT

public:
    explicit ItemTable(QWidget* parent = nullptr);
    void SetItems(const std::array<QuestionItem, kQuestionCount>& items);
};
