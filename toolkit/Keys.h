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
