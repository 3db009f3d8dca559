#include "Error.h"

#include <cerrno>

namespace io {

std::string systemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case ENOSPC:
        case EDQUOT:
            return "нет места на диске";
        case EROFS:
            return "диск доступен только для чтения";
        case EISDIR:
            return "это папка";
        case EEXIST:
            return "такое имя уже занято";
        case ENOTDIR:
            return "часть пути не является папкой";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case EIO:
            return "ошибка ввода-вывода";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EBUSY:
        case ETXTBSY:
            return "файл занят";
        default:
            return "системная ошибка " + std::to_string(errorNumber);
    }
}

}  // namespace io
