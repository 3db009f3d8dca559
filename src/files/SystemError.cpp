/*
 * Maps an errno value to a short Russian phrase, with one phrase for codes that mean the same to
 * the user. The number comes as an argument and errno itself is not read here, so a caller must
 * save it before another call changes it.
 */
#include "SystemError.h"

#include <cerrno>

namespace files {

QString systemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return QStringLiteral("нет такого файла или папки");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет доступа");
        // A used-up disk quota reads as a full disk.
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("нет места на диске");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case EISDIR:
            return QStringLiteral("это папка");
        case ENOTDIR:
            return QStringLiteral("часть пути не является папкой");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("открыто слишком много файлов");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("файл занят");
        // Any other code keeps its number in the text: 110 gives "системная ошибка 110".
        default:
            return QStringLiteral("системная ошибка %1").arg(errorNumber);
    }
}

}  // namespace files
