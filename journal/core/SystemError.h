#pragma once
#include <QString>

// The system's error code in Russian words: "нет доступа", "нет такого файла"...
QString SystemErrorText(int code);
