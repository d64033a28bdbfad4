#pragma once
// Where the journal's outputs go: the command line and the window's saves by one rule, so that
// no output replaces what the journal reads, a pupil's results, a disk or a file of another
// kind.
#include "Journal.h"
#include "TextFile.h"

// An output of the journal. Each replaces only an earlier file of its own kind.
enum class OutputKind { Table, Chart, Workbook, Report };

// The extension of the kind, without the dot: "csv", "png", "xlsx", "pdf".
QString OutputSuffix(OutputKind kind);

// Whether the name ends in the extension of one of the journal's outputs (any case): a walk of
// a folder never takes such a file for a pupil's, so an export can lie beside the files.
bool NamedLikeOutput(const QString& fileName);

// Why writing an output of the kind at the path would destroy something, or empty. Refused:
// a file the run read or looked at, or the class list (both by identity: device and inode);
// a folder; a disk; a regular file that reads as a results file, is named like one (*.txt,
// *.text or no extension) or is not of the output's own kind, by the name given and by the
// name a link leads to (a table replaces only a .csv, and not a .png, .xlsx or .pdf); a file
// yet to be made in a folder the run reads, under a name a walk would read. Written where
// they stand: standard output, character devices and pipes.
QString OutputConflict(const QString& path, OutputKind kind, const Journal& journal,
                       const QString& roster = {});

// Whether two outputs' paths are one file: existing files by identity, however linked; files
// yet to be made by their name in their folder, the folder reached by any path.
bool SameOutputFile(const QString& a, const QString& b);

// Writes an output: "-" or the program's own standard output or error is written there; a
// device or pipe is written into where it stands, never replaced (a disk is refused, a pipe
// that no one reads from is said at once); a regular file is replaced whole, or left as it was
// when writing fails, through the file system given (a test's fails its calls). The error in
// Russian words, empty once written.
QString SaveWhole(const QString& path, const QByteArray& bytes,
                  FileSystem& fs = SystemFileSystem());
// Whether the path is "-" or leads to the program's standard output.
bool IsStandardOutput(const QString& path);
