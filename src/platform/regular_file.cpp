#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Looked at before the open, so no device is opened at all; and again on the open file,
    // in case the name was replaced in between. O_NONBLOCK keeps a FIFO's open from waiting.
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= mode & QIODevice::WriteOnly ? O_RDWR : O_RDONLY;
    if (mode & QIODevice::Append) flags |= O_APPEND;
    const int fd = ::open(native.constData(), flags);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool existsButIsNotRegular(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace platform
