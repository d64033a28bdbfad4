/*
 * Folds Windows error codes into the smaller set of errno values that SystemErrorText has words
 * for, and passes the others on as negative numbers.
 */
#include "SystemError.h"

#include <cerrno>
#include <windows.h>

// The one place Windows' codes become errno values: the walk, the reading, the outputs and
// the file writer all say their errors through it.
int ErrorFromWindows(unsigned long code) {
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // A name Windows does not allow, or a server or share it cannot find, ends like a missing
    // file: nothing can be opened there.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PIPE_BUSY:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    // Windows reports a pipe closed at the other end by either code, depending on the state of the
    // pipe; errno has the one value.
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    case ERROR_SEM_TIMEOUT:
        return ETIMEDOUT;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
        return EIO;
    default:
        // The minus keeps the number from being taken for an errno value: code 6 becomes -6, not
        // errno 6, and SystemErrorText then prints 6.
        return -int(code);
    }
}
