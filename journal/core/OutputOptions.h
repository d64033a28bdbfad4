#pragma once
// The command line's outputs (--csv, --chart, --xlsx, --pdf): whether the files asked for can
// be written as asked, before anything is read.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

// Why the outputs asked for cannot be, or empty: a file given twice or not at all, more than
// one to standard output, two outputs into one file.
QString OutputsError(const QCommandLineParser& parser, const QList<QCommandLineOption>& outputs);
