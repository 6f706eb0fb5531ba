/*
 * Draws the recording section's state as a small fixed-size window and sends clicks and typed
 * limits back to it. The constructor builds the controls, installs hooks through which the section
 * reads the main window's geometry and visibility, and registers render() as the section's change
 * callback. A click changes the section first; its notification then brings the result back
 * through render(), so the widgets hold no recording logic of their own. The window is either a
 * separate tool window beside the main window or a child panel inside it, and in the second case
 * render() also resizes the main window to make room.
 */
#include "recorder/recording_window.h"

#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <algorithm>
#include <cmath>
#include <functional>

#include "recorder/recording_section.h"

namespace recorder {

namespace {

// A label that reports a click released over it.
class ClickLabel : public QLabel {
  public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the widget where the press began, so without the rectangle test
        // dragging off the label before letting go would still trigger the action.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_)
            onClick_();
        QLabel::mouseReleaseEvent(e);
    }

  private:
    std::function<void()> onClick_;
};

QString css(const platform::Rgb& c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.r).arg(c.g).arg(c.b);
}

// Small enough that each caption fits its box as laid out in twips.
constexpr double kLabelPoints = 7.0;
constexpr double kExitPoints = 8.25;  // bold, as designed
constexpr int kUnitGap = 4;           // pixels between a limit box and its unit

const QString kText = QStringLiteral("color: rgb(224,224,224); background: transparent;");

QFont sansFont(double points, bool bold = false) {
    QFont f(QStringLiteral("MS Sans Serif"));
    // The hint steers Qt to another sans-serif face where the named family is not installed.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Without a main window there is nothing to dock in.
Placement usable(Placement p, const QWidget* mainWindow) {
    return mainWindow ? p : Placement::Beside;
}

}  // namespace

// Converts at 15 twips to the pixel, rounding each value by itself: (60, 540, 1995, 405) becomes x
// 4, y 36, width 133, height 27.
QRect fromTwips(int left, int top, int width, int height) {
    auto px = [](int t) { return static_cast<int>(std::lround(t / 15.0)); };
    return {px(left), px(top), px(width), px(height)};
}

// A Wayland client cannot choose the position of its own top-level window, so docking beside the
// main window would not work there; a child panel can still be placed freely.
Placement placementForPlatform() {
    return QGuiApplication::platformName() == QLatin1String("wayland") ? Placement::Inside
                                                                       : Placement::Beside;
}

// The placement goes through usable() at each use because the parent and window flags must be
// settled in the base initialiser, before placement_ exists. With no main window, Inside falls
// back to Beside and the result is a parentless tool window.
RecordingWindow::RecordingWindow(RecordingSection& section, QWidget* mainWindow,
                                 Placement placement)
    : QFrame(usable(placement, mainWindow) == Placement::Inside ? mainWindow : nullptr,
             usable(placement, mainWindow) == Placement::Inside
                 ? Qt::WindowFlags()
                 : Qt::Tool | Qt::FramelessWindowHint),
      section_(section),
      placement_(usable(placement, mainWindow)) {
    setObjectName(QStringLiteral("RecordingWindow"));
    setWindowTitle(QStringLiteral("Recording section"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFixedSize(148, 284);  // 2220 x 4260 twips
    setAutoFillBackground(true);
    // The selector matches the object name set above, which keeps the grey background and border
    // off the child widgets; the two names must change together.
    setStyleSheet(
        QStringLiteral("#RecordingWindow { background: rgb(128,128,128); "
                       "border: 1px solid rgb(64,64,64); }"));
    const QFont font = sansFont(kLabelPoints);
    setFont(font);

    // Builds one caption in the common style and, given a handler, makes it clickable. The parent
    // widget owns the label, and the geometry is relative to that parent.
    auto label = [&](QWidget* parent, const QString& name, const QString& text, QRect r,
                     std::function<void()> click) -> QLabel* {
        QLabel* l =
            click ? new ClickLabel(text, parent, std::move(click)) : new QLabel(text, parent);
        l->setObjectName(name);
        l->setGeometry(r);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setStyleSheet(kText);
        l->setFont(font);
        return l;
    };
    auto action = [&](QWidget* parent, RecordingAction a, const QString& name, const QString& text,
                      QRect r) {
        // The enumerator's value is the array index, so the array needs a slot for every
        // RecordingAction, and renumbering the enum moves the links with it.
        actionLinks_[static_cast<std::size_t>(a)] =
            label(parent, name, text, r, [this, a] { section_.perform(a); });
    };

    action(this, RecordingAction::ChooseFile, "chooseFile", "Select Filename for Recording",
           fromTwips(60, 60, 1485, 405));
    action(this, RecordingAction::Start, "startRecording",
           "Start playing and record the sound to the selected file",
           fromTwips(60, 540, 1995, 405));
    action(this, RecordingAction::FadeOutAndStop, "fadeOutAndStop", "Fade out and stop Recording",
           fromTwips(60, 1020, 1965, 405));

    // Created ahead of its two links because they take it as parent; their coordinates count from
    // the frame's corner, not the window's.
    infoFrame_ = new QGroupBox(QStringLiteral("Info"), this);
    infoFrame_->setObjectName(QStringLiteral("infoFrame"));
    infoFrame_->setGeometry(fromTwips(0, 1470, 2205, 1245));
    infoFrame_->setFont(font);
    infoFrame_->setStyleSheet(QStringLiteral(
        "QGroupBox { color: rgb(0,255,0); background: rgb(128,128,128); "
        "border: 1px solid rgb(160,160,160); margin-top: 5px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    // 2145 twips wide at 90 would run past the frame's right edge (2205) and clip a word;
    // it is kept inside the frame's border so the caption wraps whole.
    action(infoFrame_, RecordingAction::RecordingHelp, "recordingHelp",
           "Record from playlist to selected filename", fromTwips(90, 240, 2070, 435));
    action(infoFrame_, RecordingAction::VolumeHelp, "volumeHelp",
           "Information about volumesettings", fromTwips(90, 780, 1965, 405));

    limitCaptions_[kMbBox] = label(this, "mbLimitCaption", "Stop recording at           MB",
                                   fromTwips(120, 2790, 1965, 195), nullptr);
    limitCaptions_[kMinutesBox] =
        label(this, "minutesLimitCaption", "Stop recording at           Min.",
              fromTwips(120, 3060, 2025, 195), nullptr);
    const char* const unitNames[2] = {"mbLimitUnit", "minutesLimitUnit"};
    const char* const boxNames[2] = {"mbLimitBox", "minutesLimitBox"};
    const QRect boxes[2] = {fromTwips(1380, 2760, 435, 240), fromTwips(1380, 3030, 435, 240)};
    // The spaces in the captions leave room for the boxes over them, but how much room
    // depends on the font: the caption ends where its box begins, and its unit is drawn on its
    // own a small gap right of the box.
    for (int i = 0; i < 2; ++i) {
        QLabel* l = limitCaptions_[static_cast<std::size_t>(i)];
        l->setWordWrap(false);
        // For the MB row the caption starts at x 8 and the box at 92, leaving it 84 pixels. With
        // wrapping off, text beyond that is cut instead of running onto a second line.
        l->resize(boxes[i].left() - l->x(), l->height());
        const QString caption = l->text();
        const QString unit = caption.mid(caption.lastIndexOf(u' ') + 1);
        QLabel* u = label(this, unitNames[i], unit, QRect(), nullptr);
        u->setWordWrap(false);
        // The MB box is 29 pixels wide from x 92, so right() is 120 and the unit starts at 120 + 1
        // + 4 = 125.
        u->setGeometry(boxes[i].right() + 1 + kUnitGap, l->y(), u->sizeHint().width(), l->height());
    }
    QFont serif(QStringLiteral("MS Serif"));
    serif.setStyleHint(QFont::Serif);
    serif.setPointSizeF(6.75);
    for (int i = 0; i < 2; ++i) {
        auto* t = new QLineEdit(this);
        t->setObjectName(QString::fromLatin1(boxNames[i]));
        t->setGeometry(boxes[i]);
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setFont(serif);
        t->setFrame(false);
        // textEdited fires for the user's typing but not for setText(), so render() can write a
        // synchronised value into the other box without calling editLimitBox() again.
        connect(t, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { section_.editLimitBox(i, text); });
        limitBoxes_[i] = t;
    }

    calibrateLink_ =
        label(this, "calibrate", "Calibrate Sound levels", fromTwips(120, 3450, 1905, 195),
              [this] { section_.toggleCalibration(); });
    // Occupies the same spot as the calibrate link. The section's level tick sets fileSizeShown to
    // the opposite of calibrateShown, so the two do not overlap on screen.
    fileSize_ = label(this, "fileSize", QString(), fromTwips(120, 3450, 1395, 195), nullptr);
    fileSize_->setVisible(false);

    levelMeter_ = new QProgressBar(this);
    levelMeter_->setObjectName(QStringLiteral("levelMeter"));
    levelMeter_->setGeometry(fromTwips(90, 3660, 1995, 135));
    levelMeter_->setRange(0, 100);
    levelMeter_->setTextVisible(false);
    levelMeter_->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgb(255,255,255); border: 1px solid "
                       "rgb(96,96,96); } QProgressBar::chunk { background: rgb(0,0,128); }"));

    levelLamp_ = new QLabel(this);
    levelLamp_->setObjectName(QStringLiteral("levelLamp"));
    levelLamp_->setGeometry(fromTwips(2100, 3660, 75, 135));

    volumeAdjust_ =
        label(this, "volumeAdjust", section_.volumeAdjustCaption, fromTwips(150, 3840, 1935, 225),
              [this] { section_.toggleVolumeAdjust(); });
    volumeAdjustState_ =
        label(this, "volumeAdjustState", section_.volumeAdjustState, fromTwips(150, 4050, 585, 195),
              [this] { section_.toggleVolumeAdjust(); });
    // Replaces the common style that label() has just applied; it has to come after that call.
    volumeAdjustState_->setStyleSheet(
        QStringLiteral("color: rgb(255,192,128); background: transparent;"));
    exit_ = label(this, "exit", "Exit", fromTwips(1860, 4050, 315, 225),
                  [this] { section_.closeWindow(); });
    // Set before the width is measured below, since sizeHint() depends on the font.
    exit_->setFont(sansFont(kExitPoints, true));
    {
        // At its design size the word is wider than its 315 twips: it grows to the left, so
        // its right edge stays where it was.
        const QRect r = exit_->geometry();
        const int w = std::max(r.width(), exit_->sizeHint().width());
        // The designed box covers x 124 to 144. If the word needs 30 pixels, the left edge becomes
        // 144 + 1 - 30 = 115 and the right edge remains 144.
        exit_->setGeometry(r.right() + 1 - w, r.top(), w, r.height());
    }
    exit_->setStyleSheet(QStringLiteral("color: rgb(255,0,0); background: transparent;"));
    exit_->setWordWrap(false);

    if (placement_ == Placement::Inside) {
        // Docked in the main window's own coordinates; shown only when the section says so.
        mainSize_ = mainWindow->size();
        // Reports the size taken at construction, not the current one. render() widens the main
        // window by the panel's width, and with the live size dock() would then place the panel
        // further right.
        section_.mainWindow.geometry = [this] { return QRect(QPoint(0, 0), mainSize_); };
        // An explicit hide keeps Qt from showing this child along with its parent, and makes
        // shown() start out false.
        hide();
        // Under the panel, shorter than the main window, the desktop shows, as it does under a
        // window docked beside.
        if (!mainWindow->testAttribute(Qt::WA_WState_Created))
            mainWindow->setAttribute(Qt::WA_TranslucentBackground);
    } else if (mainWindow) {
        // The frame geometry includes the title bar and borders, so dock() lines up with the outer
        // edge of the main window. It is read afresh at each call, which lets this window follow a
        // move.
        section_.mainWindow.geometry = [mainWindow] { return mainWindow->frameGeometry(); };
    }
    if (mainWindow) section_.mainWindow.visible = [mainWindow] { return mainWindow->isVisible(); };
    section_.changed = [this] { render(); };
    render();
}

RecordingWindow::~RecordingWindow() {
    section_.changed = nullptr;
}

// Shown as far as this window goes: a panel stays shown while "_" hides the main window.
bool RecordingWindow::shown() const {
    // isVisible() is false for a child whose parent is hidden, while isHidden() tells the child's
    // own state.
    return placement_ == Placement::Inside ? !isHidden() : isVisible();
}

// Runs after handlers and on every 100 ms level tick, hence the comparisons before the costlier or
// disruptive updates. The position is set even while hidden, so the window is already in place
// when it appears.
void RecordingWindow::render() {
    const RecordingSection& s = section_;
    if (pos() != QPoint(s.left, s.top)) move(s.left, s.top);
    // Hidden and staying hidden: nothing to show (the 100 ms level tick runs all the time).
    if (!s.visible && !shown()) return;
    fileSize_->setText(s.fileSizeCaption);
    fileSize_->setVisible(s.fileSizeShown);
    calibrateLink_->setText(s.calibrateCaption);
    calibrateLink_->setVisible(s.calibrateShown);
    volumeAdjust_->setText(s.volumeAdjustCaption);
    volumeAdjustState_->setText(s.volumeAdjustState);
    // Rounds down to whole percent: a peak of 16000 gives 48.8 and shows as 48.
    levelMeter_->setValue(static_cast<int>(std::floor(s.meterPercent)));

    const QString lamp = QStringLiteral("background: %1;").arg(css(s.levelLamp));
    // Setting a style sheet makes Qt restyle the widget, so it is done when the colour has changed
    // and not on every tick.
    if (lamp != lampStyle_) {
        levelLamp_->setStyleSheet(lamp);
        lampStyle_ = lamp;
    }
    const QString box = QStringLiteral("QLineEdit { color: rgb(224,224,224); background: %1; }")
                            .arg(css(s.limitBoxColour));
    for (std::size_t i = 0; i < 2; ++i) {
        // Rewriting equal text would still move the cursor to the end while the user is typing.
        if (limitBoxes_[i]->text() != s.limitBoxes[i]) limitBoxes_[i]->setText(s.limitBoxes[i]);
        if (box != boxStyle_) limitBoxes_[i]->setStyleSheet(box);
    }
    // Updated after the loop; done inside it, the second box would compare equal and keep its old
    // colour.
    boxStyle_ = box;

    // Shows or hides last, once the controls are up to date, and goes on to the resize below just
    // when the visibility changes.
    if (s.visible == shown()) return;
    setVisible(s.visible);
    // A panel needs room in its parent: a 600 x 200 main window becomes 748 x 284 with the panel
    // shown and returns to 600 x 200 when it is hidden. Beside the main window there is no parent
    // widget to resize.
    if (placement_ == Placement::Inside)
        parentWidget()->setFixedSize(mainSize_.width() + (s.visible ? width() : 0),
                                     std::max(mainSize_.height(), s.visible ? height() : 0));
}

}  // namespace recorder
