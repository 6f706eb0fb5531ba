#pragma once
// The recording window: a small grey frameless window docked to the right edge of the main
// window. It draws the state of RecordingSection and forwards clicks and edits to it; it keeps
// no state of its own.
#include <QFrame>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace recorder {

class RecordingSection;

class RecordingWindow : public QFrame {
  public:
    // `mainWindow` (optional) gives the section the main window's place and visibility for
    // docking; the section must outlive the window.
    explicit RecordingWindow(RecordingSection& section, QWidget* mainWindow = nullptr);
    ~RecordingWindow() override;

    // Brings every control in line with the section's state (the section calls it on change).
    void render();

  private:
    RecordingSection& section_;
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
