#pragma once
#include <QString>

// The system's error code in Russian words: "нет доступа", "нет такого файла"... An errno
// value; a negative code is a Windows one that has none, said as its number.
QString SystemErrorText(int code);

#ifdef _WIN32
// A Windows error code (GetLastError) as the errno value of the same trouble, or as its
// negative when there is none.
int ErrorFromWindows(unsigned long code);
#endif
