#pragma once
// The real suvelar-journal run from the tests, as a script or a teacher's shell runs it.
#include <QByteArray>
#include <QString>
#include <QStringList>

// What a run of the program gave.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QString error;
    QString outText() const { return QString::fromUtf8(out); }
};

enum class As { Caller, UserWithoutRights };
enum class RunDisplay { Given, None };

// Runs the program; as a user without rights when asked and the tests run as root (as any
// other user they already have none to spare); without a display when asked. A run that has
// not ended within a minute is a failure, not a hung suite.
ProgramRun RunJournal(const QStringList& args, As as = As::Caller,
                      RunDisplay display = RunDisplay::Given);
