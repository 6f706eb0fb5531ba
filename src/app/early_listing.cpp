#include "app/early_listing.h"

#include <QDir>

#include "app/settings_keys.h"
#include "library/folder_scan.h"
#include "platform/settings_store.h"

namespace app {

void listRestoredFolderAhead(const platform::SettingsStore& settings,
                             const QString& currentDirectory) {
    // As the load reads them: the lister pattern first, then the folder of the last session.
    const QString pattern =
        settings.get(keys::kBlendwave, keys::kSetting, library::kListerPatternKey,
                     library::kDefaultListerPattern);
    const QString folder =
        settings.get(keys::kSonodrive, keys::kPath, QStringLiteral("path"), currentDirectory);
    library::listAudioFilesAhead(QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(folder)),
                                 pattern);
}

}  // namespace app
