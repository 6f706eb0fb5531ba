#pragma once
// The restored folder, listed while Qt starts: a folder of 10,000 songs takes some 30 ms to
// list, which the first song of the restored list would otherwise wait for after Qt's start.
// And the song the load will start from it, known from the settings and that listing alone, so
// it can be pre-rolled and heard before Qt has started (early_song.h).
#include <QString>

namespace platform {
class Random;
class SettingsStore;
}  // namespace platform

namespace app {

struct StartMoment;

// Starts listing the folder the load will restore, with the stored lister pattern, on a thread
// of its own; the load's own listing of that folder takes the result. `currentDirectory` is
// the one the load resolves a relative stored folder from.
void listRestoredFolderAhead(const platform::SettingsStore& settings,
                             const QString& currentDirectory);

// The file the load will start with no command line, when it starts from the restored folder
// (after listRestoredFolderAhead, whose listing it waits for): in Auto next the first entry, in
// Random the entry the load's first pick lands on, the generator warmed up from `startedAt`.
// `fresh` is a generator as the load's is before it warms it up. Empty when the load starts
// nothing (Single, an empty or unreadable folder) or its choice depends on more than that (a
// stored playlist is imported, the recent-files rule is on in Random).
QString restoredFirstSong(const platform::SettingsStore& settings, const QString& currentDirectory,
                          const StartMoment& startedAt, platform::Random& fresh);

}  // namespace app
