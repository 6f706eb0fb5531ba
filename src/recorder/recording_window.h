#pragma once
// The recording window: a small grey frameless window docked to the right edge of the main
// window. It draws the state of RecordingSection and forwards clicks and edits to it; it keeps
// no state of its own.
#include <QFrame>
#include <QSize>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace recorder {

class RecordingSection;

// Where the window docks at the main window's right edge, top edges level. Beside: a window of
// its own placed there on the screen (X11). Inside: a panel in the main window's frame, which
// widens to hold it while it shows (Wayland, where a client neither reads nor sets the global
// positions a dock beside needs, and the compositor would place a window of its own anywhere).
enum class Placement { Beside, Inside };
Placement placementForPlatform();

class RecordingWindow : public QFrame {
  public:
    // `mainWindow` (optional) gives the section the main window's place and visibility for
    // docking, and holds the panel when `placement` is Inside; the section must outlive the
    // window.
    explicit RecordingWindow(RecordingSection& section, QWidget* mainWindow = nullptr,
                             Placement placement = placementForPlatform());
    ~RecordingWindow() override;

    Placement placement() const { return placement_; }

    // Brings every control in line with the section's state (the section calls it on change).
    void render();

  private:
    bool shown() const;

    RecordingSection& section_;
    Placement placement_;
    QSize mainSize_;  // the main window's own size, without the panel
    // Indexed by RecordingAction.
    std::array<QLabel*, 5> actionLinks_{};
    std::array<QLabel*, 2> limitCaptions_{};
    std::array<QLineEdit*, 2> limitBoxes_{};
    QGroupBox* infoFrame_ = nullptr;
    QLabel* calibrateLink_ = nullptr;
    QLabel* fileSize_ = nullptr;
    QProgressBar* levelMeter_ = nullptr;
    QLabel* levelLamp_ = nullptr;
    QLabel* volumeAdjust_ = nullptr;
    QLabel* volumeAdjustState_ = nullptr;
    QLabel* exit_ = nullptr;
    QString lampStyle_, boxStyle_;
};

// Twips (15 per pixel) to pixels.
QRect fromTwips(int left, int top, int width, int height);

}  // namespace recorder
