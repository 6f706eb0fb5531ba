#pragma once
// Opening a file the user named, only when it is a regular file. A FIFO, a device, a socket or a
// folder under that name is refused without waiting: opening a FIFO for reading blocks until a
// writer appears, and the user-interface thread must never wait on one.
#include <QFile>
#include <QString>

namespace platform {

// Opens `file` on `path` in `mode` (ReadOnly, or ReadWrite with or without Append) when `path`
// names a regular file, through symbolic links. Returns false, leaving `file` closed, for
// anything else and for a file that cannot be opened.
bool openRegularFile(QFile& file, const QString& path,
                     QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Whether something exists at `path` that is not a regular file (through symbolic links).
bool existsButIsNotRegular(const QString& path);

}  // namespace platform
