/*
 * Puts an errno value into a short Russian phrase through one stateless switch, where codes that
 * mean the same to the reader share a phrase and whatever has no phrase is said as a number.
 */
#include "SystemError.h"

#include <cerrno>

QString SystemErrorText(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинный путь");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    case EROFS:
        return QStringLiteral("диск только для чтения");
    case ENOSPC:
        return QStringLiteral("нет места на диске");
#ifdef EDQUOT // not in MinGW's C library
    // Guarded because a C library may lack the macro; where it is missing, such a code takes the
    // default branch.
    case EDQUOT:
        return QStringLiteral("превышена квота диска");
#endif
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("слишком много открытых файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("нет такого устройства");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EFBIG:
        return QStringLiteral("файл слишком большой");
    case EPIPE:
        return QStringLiteral("канал закрыт читающей стороной");
#ifdef ESTALE
    case ESTALE:
        return QStringLiteral("файл на сетевом диске больше недоступен");
#endif
    case ETIMEDOUT:
        return QStringLiteral("истекло время ожидания");
    default:
        // The sign only marks a Windows code, so it is dropped: -1231 reads as "системная ошибка
        // 1231". Widening to qint64 before negating matters for the lowest int, whose positive
        // value does not fit an int.
        return QStringLiteral("системная ошибка %1").arg(code < 0 ? -qint64(code) : code);
    }
}
