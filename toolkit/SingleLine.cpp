#include "SingleLine.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace {

bool isBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

qsizetype firstBreak(const QString& text, qsizetype from = 0) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (isBreak(text[i]))
            return i;
    return -1;
}

class OneLine : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& text, int& pos) const override {
        const qsizetype at = firstBreak(text);
        if (at < 0)
            return Acceptable;
        // The box held no break before, so the break came with the text just put in, which
        // ends at the cursor: keep that text's first line and whatever stood after it.
        const qsizetype end = std::max<qsizetype>(pos, at);
        text.remove(at, end - at);
        pos = int(at);
        // Text set as a whole leaves the cursor at its end; anything still left is cut too.
        const qsizetype rest = firstBreak(text, at);
        if (rest >= 0)
            text.truncate(rest);
        return Acceptable;
    }
};

} // namespace

void KeepToOneLine(QLineEdit* edit) {
    edit->setValidator(new OneLine(edit));
}
