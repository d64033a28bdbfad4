#pragma once
// The stored descriptions of the two windows: frame, menu and every control.
#include "toolkit/Forms.h"
#include "toolkit/SaveDialog.h"

FormSpec Form1Description();
FormSpec Form2Description();
// Form1's save dialog, stored with the window.
SaveDialogSettings SaveDialog1Description();
