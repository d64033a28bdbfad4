// One pupil's save, as the quiz makes it, for running many at once:
//   save_results PATH SURNAME FIRST_NAME PATRONYMIC CLASS ANSWERS
// ANSWERS holds one option digit per question (18), or "-" for one left unanswered. The
// program waits for its standard input to close before it writes, so that a test can start
// many and let them go together. Exit 0 once saved; 1 with the error box's message on
// standard error.
#include "Errors.h"
#include "ResultsFile.h"
#include "ResultsFormat.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 7 || args[6].size() != kQuestionCount) {
        std::fputs("usage: save_results PATH SURNAME FIRST_NAME PATRONYMIC CLASS ANSWERS\n",
                   stderr);
        return 2;
    }
    ResultsSheet sheet{args[2], args[3], args[4], args[5], {}, {}, 0};
    int right = 0;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QChar option = args[6][k - 1];
        if (option == u'-')
            continue;
        const QString key = QString::number(QuestionAt(k).correct);
        sheet.answers[size_t(k - 1)] = option;
        sheet.correct[size_t(k - 1)] = key;
        right += sheet.answers[size_t(k - 1)] == key ? 1 : 0;
    }
    sheet.percent = PercentOf(right);

    char go;
    while (::read(STDIN_FILENO, &go, 1) > 0) {
    }
    try {
        WriteResultsFile(args[1], sheet);
    } catch (const EInOutError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
