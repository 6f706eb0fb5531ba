#pragma once
// The restored folder, listed while Qt starts: a folder of 10,000 songs takes some 30 ms to
// list, which the first song of the restored list would otherwise wait for after Qt's start.
#include <QString>

namespace platform {
class SettingsStore;
}

namespace app {

// Starts listing the folder the load will restore, with the stored lister pattern, on a thread
// of its own; the load's own listing of that folder takes the result. `currentDirectory` is
// the one the load resolves a relative stored folder from.
void listRestoredFolderAhead(const platform::SettingsStore& settings,
                             const QString& currentDirectory);

}  // namespace app
