#pragma once
// The "Add files to playlist" window: draws the PlaylistEditor's entries and caption, opens the
// pop-up menu on a click in the list and forwards the menu, "Next M3U", activation and the
// close box to the editor. It is the add action's PlaylistEditorLauncher. close() (also from
// the app, before the main window closes) ends the editor as its close box does.
#include <QWidget>

#include "library/playlist_editor.h"
#include "library/playlist_editor_launcher.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace library {

class PlaylistEditorWindow : public QWidget, public PlaylistEditorLauncher {
    Q_OBJECT
  public:
    PlaylistEditorWindow(const FileList& list, platform::Dialogs& dialogs, PlaylistEditorHost host,
                         QWidget* parent = nullptr);

    // Loads the playlist, hides the main window and shows the editor; an empty playlist
    // receives the selection and the editor closes at once. Throws PlaylistError when the
    // playlist cannot be read (nothing is shown or hidden then).
    void edit(const QString& playlistFile) override;

    PlaylistEditor& editor() { return editor_; }
    QListWidget* entryList() const { return entryList_; }
    QMenu* menu() const { return menu_; }
    QPushButton* nextButton() const { return nextButton_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void onUserSelected(int row);

    PlaylistEditor editor_;
    QListWidget* entryList_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QMenu* menu_ = nullptr;
    bool refreshing_ = false;
    bool batching_ = false;
};

}  // namespace library
