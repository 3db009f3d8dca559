#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "io/Error.h"

namespace io {
namespace {

bool hasCyrillic(const std::string& text) {
    // Every Cyrillic letter of Russian is encoded with a lead byte 0xD0 or 0xD1.
    for (const char c : text) {
        if (c == '\xD0' || c == '\xD1') return true;
    }
    return false;
}

TEST(SystemErrorText, EveryErrorAFileCallCanMeetIsSaidInRussian) {
    // What open, read, write, fsync, close, rename, fallocate, flock, mkdir, unlink, readlink,
    // stat and the directory calls return on Linux, on local, network and removable disks.
    const int errors[] = {
        ENOENT,      EACCES,       EPERM,    ENOSPC,      EDQUOT,      EFBIG,        EOVERFLOW,
        EROFS,       EISDIR,       ENOTDIR,  ENOTEMPTY,   EEXIST,      ENAMETOOLONG, ELOOP,
        EXDEV,       EMLINK,       EIO,      EUCLEAN,     EBADMSG,     EMFILE,       ENFILE,
        ENOMEM,      EBUSY,        ETXTBSY,  EAGAIN,      EWOULDBLOCK, EINTR,        EDEADLK,
        ENOLCK,      EINVAL,       EBADF,    EFAULT,      ENXIO,       ENODEV,       ENOTBLK,
        ESPIPE,      EPIPE,        ENOTSUP,  EOPNOTSUPP,  ENOSYS,      ENOTTY,       ERANGE,
        ENODATA,     ESTALE,       ENOTCONN, ETIMEDOUT,   EHOSTDOWN,   EHOSTUNREACH, ECONNREFUSED,
        ECONNRESET,  ECONNABORTED, ENETDOWN, ENETUNREACH, ENOLINK,     EREMOTEIO,    ENOMEDIUM,
        EMEDIUMTYPE, ECANCELED,    ENOKEY,   EKEYEXPIRED, EKEYREVOKED, EKEYREJECTED, ESHUTDOWN,
        ENOTSOCK,    ENOEXEC,      ECHILD,   ESRCH,
    };
    for (const int error : errors) {
        const std::string text = systemErrorText(error);
        EXPECT_TRUE(hasCyrillic(text)) << error << ": " << text;
        EXPECT_EQ(text.find("системная ошибка"), std::string::npos) << error << ": " << text;
    }
}

TEST(SystemErrorText, AnErrorNoCallOfOursReturnsKeepsItsNumber) {
    EXPECT_EQ(systemErrorText(4095), "системная ошибка 4095");
}

}  // namespace
}  // namespace io
