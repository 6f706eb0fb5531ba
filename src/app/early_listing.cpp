#include "app/early_listing.h"

#include <QDir>

#include "app/main_form.h"
#include "library/folder_scan.h"
#include "library/playlist_actions.h"
#include "platform/random.h"
#include "player/play_mode.h"
#include "player/random_pick.h"

namespace app {

namespace {

struct Restored {
    QString folder, pattern;
};

// As the load reads them: the lister pattern first, then the folder of the last session.
Restored restoredListing(const platform::SettingsStore& settings, const QString& currentDirectory) {
    const QString pattern = storedListerPattern(settings);
    const QString folder = storedFolder(settings, currentDirectory);
    return {QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(folder)), pattern};
}

}  // namespace

void listRestoredFolderAhead(const platform::SettingsStore& settings,
                             const QString& currentDirectory) {
    const Restored r = restoredListing(settings, currentDirectory);
    library::listAudioFilesAhead(r.folder, r.pattern);
}

QString restoredFirstSong(const platform::SettingsStore& settings, const QString& currentDirectory,
                          const StartMoment& startedAt, platform::Random& fresh) {
    using player::PlayMode;
    const auto mode = player::playModeNamed(storedModeText(settings));
    if (!mode || *mode == PlayMode::Single) return {};
    if (!library::storedPlaylist(settings).isEmpty()) return {};
    if (*mode == PlayMode::Random && storedRecentRule(settings).value_or(false)) return {};
    const Restored r = restoredListing(settings, currentDirectory);
    const auto files = library::listingAhead(r.folder, r.pattern);
    if (!files || files->isEmpty()) return {};
    int index = 0;  // Auto next starts the first entry
    if (*mode == PlayMode::Random) {
        // The load's first pick over a fresh list, where every entry is unplayed and so the
        // first value drawn decides.
        warmUpRandom(fresh, startedAt);
        index = player::drawListIndex(fresh, static_cast<int>(files->size()));
    }
    return QDir::cleanPath(r.folder + u'/' + files->at(index));
}

}  // namespace app
