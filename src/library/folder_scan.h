#pragma once
// The hidden file lister: the audio files of one folder, and the list filled from it.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace library {

class FileList;

struct FolderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lister patterns: wildcards separated by ";", "*" any run, "?" one character, letters
// regardless of case. "*wma" has no dot on purpose: it takes every name ending in "wma".
// The classic pattern names the formats of the first versions; the default adds today's.
inline const QString kClassicListerPattern = QStringLiteral("*.mp?;*.wav;*wma;*.asf;*.mid;*.ai?");
inline const QString kDefaultListerPattern =
    kClassicListerPattern +
    QStringLiteral(";*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.aiff;*.aifc;*.wv");
// Where the user's own pattern is stored (application "Blendwave", section "Setting").
inline const QString kListerPatternKey = QStringLiteral("pattern");

// Whether `name` matches one of the ";"-separated wildcards of `pattern`.
bool matchesPattern(const QString& name, const QString& pattern = kDefaultListerPattern);

// The names of the files of `folder` that match `pattern`, sorted by name case-insensitively,
// without folders and without hidden (dot) files. Throws FolderError when the folder cannot be
// read.
QStringList listAudioFiles(const QString& folder, const QString& pattern = kDefaultListerPattern);

// Starts listAudioFiles(folder, pattern) on a thread of its own and returns at once. The next
// listAudioFiles of the same folder and pattern takes that listing (or its FolderError) instead
// of listing again; any other listing lists as always. For start-up: the restored folder is
// listed while the window system's libraries start.
void listAudioFilesAhead(const QString& folder, const QString& pattern);

// The listing listAudioFilesAhead started for `folder` and `pattern`, once it is done, without
// taking it: the next listAudioFiles of them still does. Nothing when there is none (another
// folder or pattern, already taken) or the folder could not be read.
std::optional<QStringList> listingAhead(const QString& folder, const QString& pattern);

// fillListFromFolder: the entries become the files of the lister's folder (list.folderOfLister)
// that match its pattern (list.listerPattern),
// the entry equal to pickedEntry is selected again, both flag arrays are cleared. Throws
// FolderError before touching the list when the folder cannot be read.
void fillListFromFolder(FileList& list);

// The filling part of fillListFromFolder, for files already listed.
void fillListWith(FileList& list, const QStringList& files);

// reselectCurrentFile: selects the first entry equal to pickedEntry (case-sensitive); without one,
// the first entry becomes the current entry.
void reselectCurrentFile(FileList& list);

// `folder` with a "/" at its end.
QString withSlash(const QString& folder);

}  // namespace library
