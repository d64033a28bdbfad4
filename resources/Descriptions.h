#pragma once
// The stored descriptions of the two windows: frame, menu and every control.
#include "Forms.h"
#include "SaveDialog.h"

FormDescription Form1Description();
FormDescription Form2Description();
// Form1's save dialog, stored with the window.
SaveDialogSettings SaveDialog1Description();
