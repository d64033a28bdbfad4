#pragma once
// The stored descriptions of the two windows: frame, menu and every control.
#include "toolkit/Forms.h"

FormSpec Form1Description();
FormSpec Form2Description();
