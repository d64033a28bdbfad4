#pragma once
// Keys as pupils used to the original platform press them: access letters by the key's place
// whatever the layout, and Enter on a focused push button.
#include <Qt>

class QKeyEvent;

// The Latin letter the key stands for: the letter it types in a Latin layout, and in any
// other layout (Russian alone, say) the letter at the key's place on a US keyboard.
// Qt::Key_unknown for a key that carries no letter.
Qt::Key LatinLetterOf(const QKeyEvent& event);

// Makes Enter and keypad Enter press the push button that has the keyboard, as Space does,
// in every window of the application. Call once the QApplication exists.
void PressButtonsByEnter();

// Keys as a screen reader passes them on. With one running, Qt holds each key back until the
// reader has heard it (at most 100 ms), then delivers it again; call once the QApplication
// exists.
// - Qt 6.4 checks a held-back key for shortcuts both as it arrives and as it is delivered. A
//   menu bar took the second Alt for another press, and when the reader answered after Alt
//   had been let go it left the menu as soon as it came to it: the Return that followed was
//   lost. A menu bar's window now gets only the check that comes with the key its controls
//   get.
// - The keys down are counted, for WaitForKeysUp.
void WatchKeys();

// Returns once every key the program has seen go down has come up again (at most a second),
// and with a screen reader, once it has had a moment to take in the last key let go. A
// window that becomes active while a key is still on its way to the reader is taken by Orca
// for the window it already knows, and never spoken: the next prompt opened by the Return
// that closed the last one came in silence.
void WaitForKeysUp();
