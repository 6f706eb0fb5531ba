#include "app/single_instance.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>

namespace app {

QString SingleInstance::defaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime;
    // A folder only this user can enter, so no other user can hold or fake the lock.
    const QString own = QDir::tempPath() + QStringLiteral("/blendwave-%1").arg(::getuid());
    QDir().mkpath(own);
    QFile::setPermissions(own,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return own;
}

SingleInstance::SingleInstance(QString folder)
    : path_((folder.isEmpty() ? defaultFolder() : folder) + QStringLiteral("/sonodrive.lock")) {}

bool SingleInstance::acquire() {
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a dead owner makes a lock stale, never its age: a long-running player keeps its lock.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    lock_.reset();
    return false;
}

}  // namespace app
