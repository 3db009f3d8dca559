/*
 * Turns a system error number into a short Russian phrase through one switch, in which numbers
 * that come to the same thing for a user share a phrase. The number is an argument and errno is
 * not read here, so a caller can save errno first and then make other calls, as makeDirectories
 * does before its stat. Nothing is kept between calls, and a number without a case still gets a
 * text that carries it.
 */
#include "Error.h"

#include <cerrno>

namespace io {

// The phrases start in lower case and have no final period, because callers set them inside a
// sentence: failRead and makeDirectories put them in parentheses and add the period after. A new
// phrase has to keep that form.
std::string systemErrorText(int errorNumber) {
    switch (errorNumber) {
        // failRead words a missing file by itself before it gets here, so this phrase serves the
        // other callers.
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
            return "нет доступа";
        case EPERM:
            return "действие не разрешено";
        case ENOSPC:
            return "нет места на диске";
        // The disk may still have free room in this case; what has run out is the share allotted
        // to the user.
        case EDQUOT:
            return "нет места на диске: исчерпана квота";
        case EFBIG:
            return "файл слишком велик для этого диска";
        case EOVERFLOW:
            return "файл слишком велик";
        case EROFS:
            return "диск доступен только для чтения";
        case EISDIR:
            return "это папка";
        case ENOTDIR:
            return "часть пути не является папкой";
        case ENOTEMPTY:
            return "папка не пуста";
        case EEXIST:
            return "такое имя уже занято";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case ELOOP:
            return "символические ссылки ведут по кругу или их слишком много подряд";
        case EXDEV:
            return "файл на другом диске";
        case EMLINK:
            return "слишком много ссылок";
        case EIO:
            return "ошибка ввода-вывода";
        case EUCLEAN:
            return "файловая система повреждена";
        case EBADMSG:
            return "данные на диске повреждены";
        // EMFILE is the limit of one process and ENFILE that of the whole system.
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case ENOMEM:
            return "не хватает памяти";
        case EBUSY:
            return "устройство или ресурс занят";
        case ETXTBSY:
            return "файл занят: это запущенная программа";
        // Linux gives EAGAIN and EWOULDBLOCK the same value, and two equal case labels do not
        // compile, so the second label exists only where the values differ.
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return "ресурс временно недоступен, повторите попытку";
        case EINTR:
            return "операция прервана";
        case EDEADLK:
            return "блокировка файла привела бы к взаимной блокировке";
        case ENOLCK:
            return "нельзя заблокировать файл";
        case EINVAL:
            return "недопустимое действие для этого файла";
        case EBADF:
            return "файл не открыт для этого действия";
        case EFAULT:
            return "неверный адрес в памяти";
        // Two causes share this number, hence the two halves: a device file with no device behind
        // it, and a pipe without a reader opened for writing with O_NONBLOCK, as
        // FileOps::openExisting does.
        case ENXIO:
            return "нет такого устройства, или из канала никто не читает";
        case ENODEV:
            return "нет такого устройства";
        case ENOTBLK:
            return "нужно блочное устройство";
        case ESPIPE:
            return "это канал, а не файл";
        case EPIPE:
            return "канал закрыт читающей стороной";
        // These two are also equal on Linux, so the second label is conditional as with EAGAIN.
        case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
        case EOPNOTSUPP:
#endif
            return "файловая система этого не поддерживает";
        case ENOSYS:
            return "система этого не поддерживает";
        case ENOTTY:
            return "неподходящее действие для этого устройства";
        case ERANGE:
            return "значение вне допустимых пределов";
        case ENODATA:
            return "нет данных";
        case ESTALE:
            return "файл на сетевом диске больше недоступен";
        case ENOTCONN:
            return "нет соединения с файловой системой";
        case ETIMEDOUT:
            return "истекло время ожидания";
        case EHOSTDOWN:
        case EHOSTUNREACH:
            return "сервер недоступен";
        case ECONNREFUSED:
            return "сервер отказал в соединении";
        case ECONNRESET:
        case ECONNABORTED:
            return "соединение с сервером разорвано";
        case ENETDOWN:
        case ENETUNREACH:
            return "сеть недоступна";
        case ENOLINK:
            return "связь с удаленным диском потеряна";
        case EREMOTEIO:
            return "ошибка ввода-вывода на удаленном диске";
        case ENOMEDIUM:
            return "в устройстве нет носителя";
        case EMEDIUMTYPE:
            return "неподходящий носитель";
        case ECANCELED:
            return "операция отменена";
        case ENOKEY:
        case EKEYEXPIRED:
        case EKEYREVOKED:
        case EKEYREJECTED:
            return "нет ключа для зашифрованной папки";
        case ESHUTDOWN:
            return "файловая система отключена";
        case ENOTSOCK:
            return "это не сокет";
        case ENOEXEC:
            return "файл не является программой";
        case ECHILD:
            return "нет дочернего процесса";
        case ESRCH:
            return "нет такого процесса";
        default:
            // Zero ends up here as well, since errno values are positive: 0 gives "системная
            // ошибка 0".
            return "системная ошибка " + std::to_string(errorNumber);
    }
}

}  // namespace io
