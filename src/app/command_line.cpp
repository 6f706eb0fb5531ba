// The command line: a file to play and a play mode, "file,mode"; "?" shows the usage message.
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "app/main_form.h"
#include "library/file_list.h"
#include "library/folder_browser.h"
#include "platform/dialogs.h"
#include "platform/settings_values.h"
#include "platform/skip_on_failure.h"
#include "player/player.h"

namespace app {

QStringList splitCommandLine(const QString& commandLine) {
    return commandLine.split(u',');
}

bool isModeArgument(const QString& arg) {
    const auto n = platform::readNumber(arg);
    return n && *n > 0 && *n < 4;
}

CommandArguments parseArguments(const QStringList& args) {
    CommandArguments a;
    if (isModeArgument(args.value(0))) {
        a.mode = args.value(0);
        return a;
    }
    a.file = args.value(0);
    if (args.size() > 1 && isModeArgument(args.value(1))) a.mode = args.value(1);
    return a;
}

namespace {
struct CommandLineFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

// Single unless the line names another mode; a failure of any step ends the command line there
// with the drive selector back on the current directory's volume.
LoadResult MainForm::applyCommandLine() {
    player::Player& pl = p_.player;
    try {
        commandArguments = splitCommandLine(appliedCommandLine);
        pl.selectMode(player::PlayMode::Single);
        const CommandArguments args = parseArguments(commandArguments);
        if (args.mode) pl.restoreMode(*args.mode);
        if (args.file == QLatin1String("?")) return showUsage();
        if (args.file) openCommandFolder(*args.file);
        if (findCommandFile()) return LoadResult::Show;
        startByMode();
    } catch (...) {
        returnToCurrentVolume();
    }
    return LoadResult::Show;
}

LoadResult MainForm::showUsage() {
    p_.dialogs.message(kUsage, platform::kAppTitle, platform::MessageIcon::None);
    return LoadResult::Quit;
}

// A file argument with a folder lists that folder; the name after the last "/" is looked for.
// The folder must open: a missing one (or one in quotation marks) is a failure.
void MainForm::openCommandFolder(const QString& fileArg) {
    library::FolderBrowser& browser = p_.browser;
    const qsizetype slash = fileArg.lastIndexOf(u'/');
    if (slash < 0) return;
    commandFolder = fileArg.left(slash + 1);
    commandFileName = fileArg.mid(slash + 1);
    const QString folder = QDir(browser.currentDirectory).absoluteFilePath(commandFolder);
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !QDir(folder).isReadable())
        throw CommandLineFailed("folder cannot be listed");
    const QString volume = library::FolderBrowser::volumeOf(folder);
    if (volume != browser.volumeRoot) browser.changeVolume(volume);
    browser.setFolderBoxPath(commandFolder);
    if (QDir::cleanPath(browser.folderBoxPath) != QDir::cleanPath(folder))
        throw CommandLineFailed("folder was not listed");
}

// The list from the top, compared exactly: the named entry is selected and plays (true). When
// none matches the cursor ends on the first entry (false). An empty list is a failure.
bool MainForm::findCommandFile() {
    library::FileList& list = p_.list;
    int index = 0;
    while (!commandFileFound) {
        if (!list.setListIndex(index) || list.count() == 0) throw CommandLineFailed("empty list");
        if (commandFileName == list.entry(list.listIndex())) {
            commandFileFound = true;
            list.setSelected(list.listIndex(), true);
            p_.player.playSelected();
            return true;
        }
        index += 1;
        if (index == list.count()) {
            list.setListIndex(0);
            commandFileFound = true;
        }
    }
    return false;
}

// Auto next starts at the top of the list, Random anywhere; Single waits for a double click.
void MainForm::startByMode() {
    player::Player& pl = p_.player;
    library::FileList& list = p_.list;
    if (pl.state().Mode == player::PlayMode::AutoNext) {
        list.setListIndex(-1);
        pl.requestNextSong();
    }
    if (pl.state().Mode == player::PlayMode::Random) {
        list.setListIndex(0);
        pl.requestNextSong();
    }
}

void MainForm::returnToCurrentVolume() {
    library::FolderBrowser& browser = p_.browser;
    platform::skipOnFailure(
        [&] { browser.volumeRoot = library::FolderBrowser::volumeOf(browser.currentDirectory); });
}

}  // namespace app
