#pragma once
// The folder browser of the main window: the drive selector `Drive1` (one entry per mounted
// volume), the folder box `Dir1` (shown only while the user works with it) and the folder the
// hidden lister `File1` lists, with the handlers that move between them and fill the list.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {
class SettingsStore;
}

namespace library {

class FileList;

class FolderBrowser {
  public:
    FolderBrowser(FileList& list, platform::SettingsStore& store);

    // ---- state the window shows ----
    QString Dir1Path;          // folder of the folder box
    bool Dir1Visible = false;  // the folder box is shown
    QString Drive1;            // root of the selected volume
    // The process's current directory as the program sees it; File1_PathChange moves it.
    QString currentDirectory;
    // File1_PathChange also changes the process's current directory (off in tests).
    bool followProcessDirectory = true;

    // ---- collaborators ----
    std::function<void()> clearAllPlayed;           // Refresh clears playback's AllPlayed
    std::function<void(const QString&)> showTitle;  // Refresh shows the current title (Label9)

    // Roots of the mounted volumes that can be read, "/" first: the drive selector's entries.
    static QStringList mountedVolumes();
    // Root of the volume holding `path` (of its nearest existing folder); "/" when unknown.
    static QString volumeOf(const QString& path);

    // ---- handlers ----
    // The folder of the folder box changed to `folder` (relative: from currentDirectory): leaves
    // playlist mode and lists it. A folder that cannot be read lists currentDirectory instead
    // and hides the folder box, without a message.
    void Dir1_Change(const QString& folder);
    // Assigning the folder box: runs Dir1_Change only when the folder differs.
    void setDir1Path(const QString& folder);
    // A single click in the folder box: leaves playlist mode and lists the lister's folder again.
    void Dir1_Click();
    void Dir1_MouseUp();
    // Another volume was chosen: lists the folder last shown on it (its root at first). A
    // volume that cannot be read changes nothing and the selector goes back to Dir1's volume.
    void Drive1_Change(const QString& volumeRoot);
    // The drive selector got the focus: shows the folder box; in playlist mode lists the stored
    // folder ("path") again.
    void Drive1_GotFocus();
    // The lister's folder changed: it becomes the current directory.
    void File1_PathChange();
    // The mouse moved over the list (or the window background): hides the folder box.
    void List1_MouseMove() { Dir1Visible = false; }
    // "Refresh": clears the played and recent flags; in folder mode reads the folder again.
    void Command5_Click();

  private:
    QString absolute(const QString& folder) const;

    FileList& list_;
    platform::SettingsStore& store_;
    QHash<QString, QString> folderOnVolume_;  // the folder last shown on each volume
    bool recovering_ = false;
};

}  // namespace library
