#pragma once
// The command line's options that shape the analysis: marks, attempts, class list, lesson end,
// the one class shown.
#include "Analysis.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

QList<QCommandLineOption> AnalysisOptions();

// The settings the parsed options give; the error's text when a value does not read (empty
// when all do).
QString ReadAnalysisOptions(const QCommandLineParser& parser, AnalysisSettings& settings);
