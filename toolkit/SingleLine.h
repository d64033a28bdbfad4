#pragma once
// A one-line edit box holds no line break. Typed control characters never get in, but text
// pasted, dropped or set as a whole could bring one; of such text only its first line goes
// in, as with Windows' own single-line edit boxes. A name or an answer with a line break in
// it would split a line of the results file.
class QLineEdit;

void KeepToOneLine(QLineEdit* edit);
