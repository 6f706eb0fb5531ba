#pragma once
// How the add action opens the playlist editor on a chosen file. The editor reads the main
// window's selection and prefix itself; it hides the main window while it is open.
#include <QString>

namespace library {

class PlaylistEditorLauncher {
  public:
    virtual ~PlaylistEditorLauncher() = default;
    // Loads the playlist and shows the editor (an empty playlist receives the selection at once
    // and the editor closes again). Throws on a playlist that cannot be loaded.
    virtual void edit(const QString& playlistFile) = 0;
};

}  // namespace library
