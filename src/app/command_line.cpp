// ApplyCommandLine: a file to play and a play mode, "file,mode"; "?" shows the usage message.
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "app/main_form.h"
#include "library/file_list.h"
#include "library/folder_browser.h"
#include "platform/dialogs.h"
#include "platform/settings_values.h"
#include "player/player.h"

namespace app {

QStringList splitCommandLine(const QString& commandLine) {
    return commandLine.split(u',');
}

bool isModeArgument(const QString& arg) {
    const auto n = platform::readNumber(arg);
    return n && *n > 0 && *n < 4;
}

namespace {
struct CommandLineFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

LoadResult MainForm::ApplyCommandLine() {
    player::Player& pl = p_.player;
    library::FileList& list = p_.list;
    library::FolderBrowser& browser = p_.browser;
    try {
        pl.PlayMode = QStringLiteral("0");  // 1
        CommandArgs = splitCommandLine(CommandLine);
        pl.selectOption(1);  // 2

        QString fileArg, modeArg;  // 3
        bool hasFile = false, hasMode = false;
        if (isModeArgument(CommandArgs.value(0))) {
            modeArg = CommandArgs.value(0);
            hasMode = true;
        } else {
            fileArg = CommandArgs.value(0);
            hasFile = true;
            if (CommandArgs.size() > 1 && isModeArgument(CommandArgs.value(1))) {
                modeArg = CommandArgs.value(1);
                hasMode = true;
            }
        }
        if (hasMode) pl.PlayMode = modeArg;

        if (pl.PlayMode == "1") pl.selectOption(1);  // 4
        if (pl.PlayMode == "2") pl.selectOption(2);
        if (pl.PlayMode == "3") pl.selectOption(3);

        if (hasFile && fileArg == "?") {  // 5
            p_.dialogs.message(kUsage, platform::kAppTitle, platform::MessageIcon::None);
            return LoadResult::Quit;
        }

        const qsizetype slash = hasFile ? fileArg.lastIndexOf(u'/') : -1;  // 6
        if (slash >= 0) {
            CommandFolder = fileArg.left(slash + 1);
            Text3 = fileArg.mid(slash + 1);
            // The folder must open: a missing one (or one in quotation marks) ends here.
            const QString folder = QDir(browser.currentDirectory).absoluteFilePath(CommandFolder);
            const QFileInfo info(folder);
            if (!info.isDir() || !info.isReadable() || !QDir(folder).isReadable())
                throw CommandLineFailed("folder cannot be listed");
            const QString volume = library::FolderBrowser::volumeOf(folder);
            if (volume != browser.Drive1) browser.Drive1_Change(volume);
            browser.setDir1Path(CommandFolder);
            if (QDir::cleanPath(browser.Dir1Path) != QDir::cleanPath(folder))
                throw CommandLineFailed("folder was not listed");
        }

        list.ListCount = static_cast<float>(list.count());  // 7
        pl.LoopIndex = 0;
        while (!CommandFileFound) {
            if (!list.setListIndex(static_cast<int>(pl.LoopIndex)) || list.count() == 0)
                throw CommandLineFailed("empty list");
            if (Text3 == list.entry(list.listIndex())) {
                CommandFileFound = true;
                list.setSelected(list.listIndex(), true);
                pl.list1_DblClick();
                return LoadResult::Show;
            }
            pl.LoopIndex += 1;
            if (pl.LoopIndex == list.ListCount) {
                list.setListIndex(0);
                CommandFileFound = true;
            }
        }

        if (pl.SelectedOption == 2) {  // 8
            list.setListIndex(-1);
            pl.NextRequested = true;
            pl.PlayNextSong();
        }
        if (pl.SelectedOption == 3) {  // 9
            list.setListIndex(0);
            pl.NextRequested = true;
            pl.PlayNextSong();
        }
    } catch (...) {
        // The drive selector returns to the current directory's volume; nothing more happens.
        try {
            browser.Drive1 = library::FolderBrowser::volumeOf(browser.currentDirectory);
        } catch (...) {
        }
    }
    return LoadResult::Show;  // 10: Single
}

}  // namespace app
