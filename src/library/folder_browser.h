#pragma once
// The folder browser of the main window: the volume box (one entry per mounted volume), the
// folder box (shown only while the user works with it) and the folder the hidden lister lists,
// with the handlers that move between them and fill the list.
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
    QString folderBoxPath;          // folder of the folder box
    bool folderBoxVisible = false;  // the folder box is shown
    QString volumeRoot;             // root of the selected volume
    // The process's current directory as the program sees it; listerFolderChanged moves it.
    QString currentDirectory;
    // listerFolderChanged also changes the process's current directory (off in tests).
    bool followProcessDirectory = true;

    // ---- collaborators ----
    std::function<void()> clearAllPlayed;           // refresh clears playback's AllPlayed
    std::function<void(const QString&)> showTitle;  // refresh shows the current title

    // Roots of the mounted volumes that can be read, "/" first: the volume box's entries.
    static QStringList mountedVolumes();
    // Root of the volume holding `path` (of its nearest existing folder); "/" when unknown.
    static QString volumeOf(const QString& path);

    // ---- handlers ----
    // The folder of the folder box changed to `folder` (relative: from currentDirectory): leaves
    // playlist mode and lists it. A folder that cannot be read lists currentDirectory instead
    // and hides the folder box, without a message.
    void openFolder(const QString& folder);
    // Assigning the folder box: runs openFolder only when the folder differs.
    void setFolderBoxPath(const QString& folder);
    // A single click in the folder box: leaves playlist mode and lists the lister's folder again.
    void folderBoxClicked();
    void folderBoxReleased();
    // Another volume was chosen: lists the folder last shown on it (its root at first). A
    // volume that cannot be read changes nothing and the box goes back to the folder box's volume.
    void changeVolume(const QString& root);
    // The volume box got the focus: shows the folder box; in playlist mode lists the stored
    // folder ("path") again.
    void volumeBoxFocused();
    // The lister's folder changed: it becomes the current directory.
    void listerFolderChanged();
    // The mouse moved over the list (or the window background): hides the folder box.
    void pointerOverList() { folderBoxVisible = false; }
    // "Refresh": clears the played and recent flags; in folder mode reads the folder again.
    void refresh();

  private:
    QString absolute(const QString& folder) const;

    FileList& list_;
    platform::SettingsStore& store_;
    QHash<QString, QString> folderOnVolume_;  // the folder last shown on each volume
    bool recovering_ = false;
};

}  // namespace library
