/*
 * Starts the built program as a child process in an adjusted environment, waits for it to end and
 * hands back its exit code and both output streams; a run that fails to start, crashes or hangs is
 * recorded as a test failure.
 */
#include "JournalRun.h"

#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

ProgramRun RunJournal(const QStringList& args, As as, RunDisplay display) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList displays = {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"),
                                  QStringLiteral("WAYLAND_DISPLAY")};
    // A variable set but empty counts as no display; one non-empty value among the three keeps the
    // caller's environment unchanged.
    if (display == RunDisplay::None)
        for (const QString& name : displays)
            env.remove(name);
    // A display given to a test run with none (the engine's tests need none): one the program
    // draws on unseen.
    else if (std::none_of(displays.begin(), displays.end(),
                          [&env](const QString& name) { return !env.value(name).isEmpty(); }))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    const QString journal = QString::fromUtf8(JOURNAL_PROGRAM);
#ifdef _WIN32
    (void)as; // no user to switch to: the tests that need one are POSIX's
    program.start(journal, args);
#else
    // setpriv replaces itself with the program, so the exit code and output read below are the
    // program's own.
    if (as == As::UserWithoutRights && ::geteuid() == 0)
        program.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=nobody"),
                                  QStringLiteral("--regid=nogroup"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), journal} +
                          args);
    else
        program.start(journal, args);
#endif
    ProgramRun run;
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the program did not end by itself within 60 s";
        program.kill();
        // kill() does not wait, so the process is reaped here before QProcess is destroyed.
        program.waitForFinished();
        // Nothing was filled in: exitCode is still -1.
        return run;
    }
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput();
    run.error = QString::fromUtf8(program.readAllStandardError());
    return run;
}
