#pragma once
// The skinned, frameless main window. It draws the state of the player, the file list, the
// folder browser and MainFormState, and forwards every click, key and drag to the handler behind
// the control. It holds no player or list state of its own.
#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "platform/rgb.h"
#include "shell/main_menu.h"
#include "shell/main_view.h"
#include "shell/window_drag.h"

class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QScrollBar;

namespace library {
class FileList;
class FileListModel;
class FolderBrowser;
class SelectionSync;
}  // namespace library
namespace player {
class Player;
}

namespace shell {

class FolderTree;
class HitArea;
class Lamp;
class PressLabel;
struct MainFormState;

// Handlers owned by other parts of the program. An empty one does nothing.
struct MainWindowHandlers {
    MainMenuHandlers menu;
    // Every key press on the window or its controls, before the control sees it.
    std::function<void(int qtKey, Qt::KeyboardModifiers modifiers)> keyPressed;
    std::function<void()> activated;       // the window became the active one
    std::function<void()> closeRequested;  // "X", and the window manager's close
    // Whether a tray icon can bring the window back; without one "_" minimises instead.
    std::function<bool()> trayReachable;
    // Files, folders or playlists dragged over the window: whether a drop would be taken, and
    // the drop itself. Without them every drop is refused.
    std::function<bool(const QList<QUrl>& urls)> canDrop;
    std::function<void(const QList<QUrl>& urls)> dropped;
    std::function<void()> firstPainted;  // the window was drawn for the first time
};

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    MainWindow(player::Player& player, library::FileList& list, library::FolderBrowser& browser,
               MainFormState& state);
    ~MainWindow() override;

    MainWindowHandlers& handlers() { return handlers_; }
    // What render() last drew of the player and the list.
    const MainView& view() const { return view_; }
    MainView& view() { return view_; }
    // Draws the current state of the player, the list and MainFormState.
    void render();
    void setSkin(const QImage& picture);
    void centreOnPrimaryScreen();
    // Pops up the main menu at the mouse pointer (the "&Options" button).
    void popUpMenu();
    // 0 "X": close request; 1 "_": hide the window (playback goes on), or minimise it when no
    // tray icon could bring it back (the task bar or dock does).
    void closeOrHide(int index);
    void focusList();
    // "Maximize" of the tray menu: visible again (no longer minimised), active, the list
    // focused. The size is left as it is.
    void bringBack();
    // A line for the user about the program itself (e.g. no audio device), shown over the
    // skin's caption under the buttons; empty hides it.
    void setStatus(const QString& text);
    QLabel* status() const { return status_; }
    // Lets the next close event through (the end of the shutdown).
    void allowClose() { closeAllowed_ = true; }

    // Controls, for the composition root and tests.
    HitArea* transportButton(int i) const { return transportButtons_[static_cast<std::size_t>(i)]; }
    HitArea* modeButton(int i) const { return modeButtons_[static_cast<std::size_t>(i)]; }
    Lamp* transportLamp(int i) const { return transportLamps_[static_cast<std::size_t>(i)]; }
    Lamp* modeLamp(int i) const { return modeLamps_[static_cast<std::size_t>(i)]; }
    PressLabel* cornerButton(int i) const { return cornerButtons_[static_cast<std::size_t>(i)]; }
    PressLabel* timeDisplay() const { return timeDisplay_; }
    QLabel* caption() const { return caption_; }
    QLabel* songTitle() const { return songTitle_; }
    QLabel* selectCount() const { return selectCount_; }
    QLabel* listCount() const { return listCount_; }
    QLabel* selectedPlaytime() const { return selectedPlaytime_; }
    QListView* songList() const { return songList_; }
    QScrollBar* positionSlider() const { return positionSlider_; }
    QComboBox* volumeBox() const { return volumeBox_; }
    FolderTree* folderTree() const { return folderTree_; }
    QMenu* menu() const { return menu_; }
    const WindowDrag& drag() const { return drag_; }
    WindowDrag& drag() { return drag_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void createControls();   // main_window_controls.cpp
    void connectControls();  // main_window_controls.cpp
    void renderFolderBox();
    void dragPress(QMouseEvent* e);
    void dragMove(QMouseEvent* e);
    void transportPressed(int index);
    void transportReleased(int index);
    void repaintLamp(int index);
    void timeDisplayPressed(Qt::MouseButton button);
    void hideFolderBox();

    player::Player& player_;
    library::FileList& list_;
    library::FolderBrowser& browser_;
    MainFormState& state_;
    MainWindowHandlers handlers_;
    MainView view_;
    WindowDrag drag_;
    QImage skin_;
    bool closeAllowed_ = false;
    bool shownOnce_ = false;
    bool painted_ = false;

    QLabel* caption_ = nullptr;
    std::array<PressLabel*, 2> cornerButtons_{};
    QComboBox* volumeBox_ = nullptr;
    QStringList volumes_;
    QLabel* songTitle_ = nullptr;
    QLabel* selectCount_ = nullptr;
    QLabel* listCount_ = nullptr;
    PressLabel* timeDisplay_ = nullptr;
    QLabel* selectedPlaytime_ = nullptr;
    QScrollBar* positionSlider_ = nullptr;
    FolderTree* folderTree_ = nullptr;
    QListView* songList_ = nullptr;
    std::array<HitArea*, 6> transportButtons_{};
    std::array<Lamp*, 4> transportLamps_{};
    std::array<HitArea*, 4> modeButtons_{};
    std::array<Lamp*, 4> modeLamps_{};
    QMenu* menu_ = nullptr;
    QLabel* status_ = nullptr;
    // What render() set last, to leave the controls alone while it stays the same.
    struct Shown {
        QString caption, songTitle, selectCount, listCount, selectedPlaytime, time, volume;
        std::optional<platform::Rgb> timeColour;  // none yet: the first render sets it
        bool volumeCurrent = false;               // the box shows what render() chose for volume
    } shown_;
    std::unique_ptr<library::FileListModel> model_;
    std::unique_ptr<library::SelectionSync> sync_;
};

}  // namespace shell
