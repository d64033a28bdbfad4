#pragma once
// What the engine's tests share with no window library: readable failure output and files
// read whole, as TestSupport.h gives the window's tests.
#include <QByteArray>
#include <QString>
#include <ostream>

// Readable failure output.
void PrintTo(const QString& text, std::ostream* os);

// The file's bytes, or "<unreadable>".
QByteArray readFile(const QString& path);
