#pragma once
// One running program per user: a lock file in $XDG_RUNTIME_DIR (or a private per-user folder
// under the temporary folder). A lock left by a process that has died does not count.
#include <QLockFile>
#include <QString>
#include <memory>

namespace app {

class SingleInstance {
  public:
    // Uses `folder` for the lock; empty: the default folder.
    explicit SingleInstance(QString folder = {});
    // True when this is the only instance; the lock is held until destruction.
    bool acquire();
    QString lockPath() const { return path_; }

    static QString defaultFolder();

  private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace app
