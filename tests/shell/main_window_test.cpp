// The skinned main window on Qt's offscreen platform: hit areas, lamps, labels, drag, menu.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <functional>
#include <vector>

#include "shell/folder_box.h"
#include "shell/hit_area.h"
#include "tests/shell/window_world.h"
#include "tests/text_fit.h"

namespace {

using shelltest::WindowWorld;

// Drives the main window through a WindowWorld, which holds the window together with the player,
// file list, browser and state it works on. The tests send clicks, keys, drags or changes of state
// and read the outcome from the widgets and the player. Some changes reach the widgets only with
// tick() or render(), so the order of those calls matters. Closing, tray, menu, key and drop
// decisions go out through the callbacks in handlers(), and window moves through drag(); tests
// replace these to observe or decide what happens.
TEST(MainWindow, Geometry_FramelessFixedSizeControlsInPlace) {
    WindowWorld w;
    EXPECT_TRUE(w.window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.window->size(), QSize(574, 445));
    EXPECT_EQ(w.window->minimumSize(), w.window->maximumSize());
    // twips / 15: a few controls of each kind.
    EXPECT_EQ(w.window->songList()->geometry(), QRect(14, 94, 545, 338));
    EXPECT_EQ(w.window->transportButton(3)->geometry(), QRect(180, 60, 49, 13));
    EXPECT_EQ(w.window->modeButton(3)->geometry(), QRect(510, 60, 47, 17));
    EXPECT_EQ(w.window->transportLamp(1)->geometry(), QRect(68, 54, 53, 3));
    EXPECT_EQ(w.window->modeLamp(2)->geometry(), QRect(344, 54, 53, 5));
    EXPECT_EQ(w.window->timeDisplay()->geometry(), QRect(478, 10, 81, 31));
    EXPECT_EQ(w.window->positionSlider()->geometry(), QRect(16, 44, 545, 9));
    EXPECT_EQ(w.window->timeDisplay()->toolTip(),
              "Left mouse to invert. Right mouse to chance color");
    EXPECT_EQ(w.window->selectedPlaytime()->toolTip(), "Total selected playtime (dd:hh:mm:ss)");
    EXPECT_EQ(w.window->volumeBox()->toolTip(), "drive/path");
    EXPECT_FALSE(w.window->folderTree()->isVisible());
    EXPECT_EQ(w.window->songList()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.window->cornerButton(0)->text(), "X");
    EXPECT_EQ(w.window->cornerButton(1)->text(), "_");
}

// With an empty selection the click falls back to the first entry, and the title label shows the
// file's name without its extension.
TEST(MainWindow, Play_WithNoneSelectedStartsTheFirstEntryAndLightsTheLamp) {
    WindowWorld w;
    w.click(w.window->transportButton(0));
    EXPECT_EQ(w.playing(), QStringList{w.folder + "/Alpha - First Song.mp3"});
    EXPECT_EQ(w.window->transportLamp(0)->colour(), platform::kGreen);
    EXPECT_EQ(w.window->songTitle()->text(), "Alpha - First Song");
}

TEST(MainWindow, EachHitArea_RunsItsHandler) {
    WindowWorld w;
    int refresh = 0, options = 0, closes = 0;
    // Refresh and options leave the player through hooks, and closing leaves the window through a
    // handler. Counting the calls shows that one click makes exactly one.
    w.player.setRefreshHook([&] { ++refresh; });
    w.player.setOptionsHook([&] { ++options; });
    w.window->handlers().closeRequested = [&] { ++closes; };

    w.click(w.window->transportButton(0));  // play
    w.tick();
    w.click(w.window->transportButton(1));  // play next: the second entry, the first fades
    EXPECT_EQ(w.graphs.lastFor(w.folder + "/Beta - Second.mp3")->running, true);
    w.click(w.window->transportButton(2));  // pause
    EXPECT_TRUE(w.player.state().Paused);
    EXPECT_EQ(w.window->transportLamp(2)->colour(), platform::kYellow);
    w.click(w.window->transportButton(2));  // resume
    EXPECT_FALSE(w.player.state().Paused);
    w.click(w.window->transportButton(3));  // stop
    EXPECT_TRUE(w.player.state().SuppressAdvance);
    EXPECT_TRUE(w.playing().isEmpty());
    EXPECT_EQ(w.window->transportLamp(0)->colour(), platform::kGrey);
    w.click(w.window->transportButton(4));
    EXPECT_EQ(refresh, 1);
    w.click(w.window->transportButton(5));
    EXPECT_EQ(options, 1);

    // Button index 0 to 2 stands for mode value 1 to 3, hence the mode + 1. All three lamps are
    // checked after each click, so that the lamp of the mode before is seen to go out. The lamps
    // are read after a tick, which carries the new mode to them.
    for (int mode = 0; mode < 3; ++mode) {
        w.click(w.window->modeButton(mode));
        EXPECT_EQ(static_cast<int>(w.player.state().Mode), mode + 1);
        w.tick();
        for (int lamp = 0; lamp < 3; ++lamp)
            EXPECT_EQ(w.window->modeLamp(lamp)->colour(),
                      lamp == mode ? platform::kRed : platform::kGrey);
    }
    // Loop toggles: the first click turns it on and the second off, whatever mode is selected.
    w.click(w.window->modeButton(3));
    EXPECT_TRUE(w.player.state().LoopOn);
    w.tick();
    EXPECT_EQ(w.window->modeLamp(3)->colour(), platform::kRed);
    w.click(w.window->modeButton(3));
    EXPECT_FALSE(w.player.state().LoopOn);

    // The X only reports the wish to close. The handler here just counts, so the window must still
    // be visible afterwards.
    w.click(w.window->cornerButton(0));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(w.window->isVisible());
    w.window->handlers().trayReachable = [] { return true; };
    w.click(w.window->cornerButton(1));
    EXPECT_FALSE(w.window->isVisible());
}

// "_" hides the window only when a tray icon can bring it back; otherwise it is minimised, so
// the task bar or dock brings it back, and "Maximize" (or a second start) restores it.
TEST(MainWindow, Underscore_HidesWithATrayIcon_MinimisesWithout) {
    struct Case {
        const char* name;
        std::function<bool()> trayReachable;
        bool visible, minimised;
    };
    // In Qt a minimised window still counts as visible, so the two cases without a tray icon
    // expect both flags to be true. The null case leaves the std::function empty; it has to count
    // as "no tray icon" and must be tested before it is called, since calling an empty one throws.
    for (const Case& c : {Case{"tray icon shown", [] { return true; }, false, false},
                          Case{"no notification area", [] { return false; }, true, true},
                          Case{"nobody asked", nullptr, true, true}}) {
        SCOPED_TRACE(c.name);
        WindowWorld w;
        w.click(w.window->transportButton(0));
        w.window->handlers().trayReachable = c.trayReachable;
        w.click(w.window->cornerButton(1));
        EXPECT_EQ(w.window->isVisible(), c.visible);
        EXPECT_EQ(w.window->isMinimized(), c.minimised);
        w.tick(10);
        EXPECT_EQ(w.playing().size(), 1) << "playback goes on";
        // One call has to undo both outcomes, the hidden window and the minimised one.
        w.window->bringBack();
        EXPECT_TRUE(w.window->isVisible());
        EXPECT_FALSE(w.window->isMinimized());
    }
}

TEST(MainWindow, Hide_LeavesPlaybackRunning) {
    WindowWorld w;
    w.window->handlers().trayReachable = [] { return true; };
    w.click(w.window->transportButton(0));
    w.click(w.window->cornerButton(1));
    EXPECT_FALSE(w.window->isVisible());
    // Ten ticks are one second of playing, all of it with the window hidden: the player's tick
    // must not depend on the window being visible.
    w.tick(10);
    EXPECT_EQ(w.playing().size(), 1);
}

TEST(MainWindow, BringBack_AfterHideShowsItWithTheListFocused) {
    WindowWorld w;
    w.window->handlers().trayReachable = [] { return true; };
    w.click(w.window->cornerButton(1));
    ASSERT_FALSE(w.window->isVisible());
    w.window->bringBack();
    EXPECT_TRUE(w.window->isVisible());
    // Activation arrives through the event loop, so it is waited for before the focus is read.
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    EXPECT_EQ(w.window->focusWidget(), w.window->songList());
    EXPECT_EQ(w.window->size(), QSize(574, 445));
}

TEST(MainWindow, RestoreOrResizeEvent_MakesTheHiddenWindowVisible) {
    WindowWorld w;
    w.window->hide();
    // Old and new size are equal, so it is the event itself and not a change of size that must
    // bring the window back. sendEvent delivers it at once, without the event loop.
    QResizeEvent resize(w.window->size(), w.window->size());
    QCoreApplication::sendEvent(w.window.get(), &resize);
    EXPECT_TRUE(w.window->isVisible());
    w.window->hide();
    // This event carries the old state. The window's present state is not minimised, so the two
    // together read as a restore.
    QWindowStateChangeEvent restore(Qt::WindowMinimized);
    QCoreApplication::sendEvent(w.window.get(), &restore);
    EXPECT_TRUE(w.window->isVisible());
}

TEST(MainWindow, TransportPress_LampRedWhileHeldGreyOnRelease) {
    WindowWorld w;
    // Only the first four buttons have a lamp. No tick lies between a press or release and its
    // check, so the mouse event itself must recolour the lamp.
    for (int i = 0; i < 4; ++i) {
        QTest::mousePress(w.window->transportButton(i),
                          Qt::RightButton);  // no click: only the feedback
        EXPECT_EQ(w.window->transportLamp(i)->colour(), platform::kRed) << i;
        QTest::mouseRelease(w.window->transportButton(i), Qt::RightButton);
        EXPECT_EQ(w.window->transportLamp(i)->colour(), platform::kGrey) << i;
    }
    // Nothing is expected here: the step passes when a press on a button without a lamp does not
    // reach for one.
    QTest::mousePress(w.window->transportButton(4), Qt::RightButton);  // refresh has no lamp
    QTest::mouseRelease(w.window->transportButton(4), Qt::RightButton);
}

TEST(MainWindow, TimeDisplay_LeftTogglesElapsedRightCyclesSixteenColours) {
    WindowWorld w;
    // The index alone changes nothing on screen. applyTimeColour works out the colour from it, and
    // render() then hands that colour to the label.
    w.state.TimeColorIndex = 2;
    shell::applyTimeColour(w.state);
    w.window->render();
    w.click(w.window->timeDisplay());
    EXPECT_TRUE(w.player.state().ShowElapsed);
    w.click(w.window->timeDisplay());
    EXPECT_FALSE(w.player.state().ShowElapsed);

    const QColor start = w.window->timeDisplay()->palette().color(QPalette::WindowText);
    EXPECT_EQ(start, QColor(0, 128, 0));
    w.click(w.window->timeDisplay(), Qt::RightButton);
    EXPECT_EQ(w.state.TimeColorIndex, 3);
    EXPECT_EQ(w.window->timeDisplay()->palette().color(QPalette::WindowText), QColor(0, 128, 128));
    // One right click has already moved the index from 2 to 3. Fifteen more make 18, which is 2
    // again in a cycle of sixteen, so the first colour must be back as well.
    for (int i = 0; i < 15; ++i) w.click(w.window->timeDisplay(), Qt::RightButton);
    EXPECT_EQ(w.state.TimeColorIndex, 2);
    EXPECT_EQ(w.window->timeDisplay()->palette().color(QPalette::WindowText), start);
    EXPECT_FALSE(w.player.state().ShowElapsed);  // the right button does not toggle
}

TEST(MainWindow, Labels_ShowThePlayersState) {
    WindowWorld w;
    w.list.setSelected(1, true);
    w.list.setSelected(2, true);
    w.list.setListIndex(1);
    w.window->render();
    w.click(w.window->transportButton(0));
    w.tick(12);
    EXPECT_EQ(w.window->listCount()->text(), "4");
    // The texts are compared with the window's own view and not with literals: this checks the
    // step from the view to the widgets, while the view's contents have their own tests.
    EXPECT_EQ(w.window->selectCount()->text(), w.window->view().selectCount);
    EXPECT_EQ(w.window->timeDisplay()->text(), w.window->view().time);
    EXPECT_EQ(w.window->positionSlider()->value(), w.player.state().positionSlider.value);
    EXPECT_EQ(w.window->positionSlider()->maximum(), w.player.state().positionSlider.max);
}

TEST(MainWindow, SliderDrag_TimeDisplayShowsTheDraggedTime) {
    WindowWorld w;  // 180 s songs, remaining time shown
    // With elapsed time on, the display reads the position directly: slider position 95 must show
    // as 01:35 and 120 as 02:00.
    w.player.setShowElapsed(true);
    w.list.setListIndex(0);
    w.click(w.window->transportButton(0));
    w.tick(30);  // 3 s in
    ASSERT_EQ(w.window->timeDisplay()->text(), "00:03");
    QScrollBar* slider = w.window->positionSlider();
    // The slider has to be marked as held before it is moved. While it is held, the ticks must
    // neither pull the thumb back to the playing position nor count the time on, which is why
    // three ticks later the display still reads the dragged value.
    slider->setSliderDown(true);  // the user holds the thumb and drags it
    slider->setSliderPosition(95);
    w.tick(3);
    EXPECT_EQ(w.window->timeDisplay()->text(), "01:35");
    slider->setSliderPosition(120);
    w.tick();
    EXPECT_EQ(w.window->timeDisplay()->text(), "02:00");
    slider->setSliderDown(false);  // dropped: the song goes on from there
    w.tick(2);
    // The drop seeks to 120 s and the two ticks add at most 0.2 s. The tolerance accepts 119.99 to
    // 120.21, so it does not matter which of the ticks already counts.
    EXPECT_NEAR(w.player.current().PlayPos, 120.1, 0.11);
}

TEST(MainWindow, Shutdown_DisabledControlsLookDisabled) {
    WindowWorld w;
    // Gives the mean grey value, 0 for black to 255 for white, of the area's rectangle. The grab
    // is taken from the window and not from the area, so that the skin behind it is part of the
    // measurement.
    const auto luminance = [&](QWidget* area) {
        const QImage img = w.window->grab(area->geometry()).toImage();
        double sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) sum += qGray(img.pixel(x, y));
        return sum / (img.width() * img.height());
    };
    std::vector<double> before;
    // The bright values must be taken before the controls are disabled, because each button is
    // compared with itself: one that measured 100 has to come out below 80.
    for (int i = 0; i < 6; ++i) before.push_back(luminance(w.window->transportButton(i)));
    w.player.disableTransportForShutdown();
    w.list.enabled = false;
    // The player and the list only hold flags so far; render() brings them to the widgets.
    w.window->render();
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(luminance(w.window->transportButton(i)),
                  before[static_cast<std::size_t>(i)] * 0.8)
            << i;
    const QPalette& p = w.window->songList()->palette();
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::Text),
              p.color(QPalette::Active, QPalette::Text))
        << "the list's text dims";
    // Leaves a picture in the build folder for a person to look at. The test does not depend on
    // its being written.
    w.window->grab().save(QStringLiteral(BLENDWAVE_BINARY_DIR "/main_window_closing.png"));
}

TEST(MainWindow, ListSelection_FlowsBothWays) {
    WindowWorld w;
    QListView* view = w.window->songList();
    // First direction: a selection made in the list must show in the view at once, without
    // render().
    w.list.setSelected(2, true);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(2, {}));
    // Second direction: the plain click replaces the selection with row 0 and sets the anchor, and
    // the Shift-click extends from there to row 2. The list must then hold rows 0 to 2, with 2 as
    // the current entry.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view->visualRect(view->model()->index(2, 0)).center());
    EXPECT_EQ(w.list.selectedIndices(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(w.list.listIndex(), 2);
    QTest::keyClick(view, Qt::Key_Space);  // plays the current entry (sorted by name: Delta)
    EXPECT_EQ(w.playing(), QStringList{w.folder + "/Delta.mp3"});
    // Qt's item views use Space for selecting, so this checks that playing by Space leaves the
    // selection as it was.
    EXPECT_EQ(w.list.selectedIndices(), (std::vector<int>{0, 1, 2}));
}

TEST(MainWindow, Keys_ReachTheWindowsHandlerOnce) {
    WindowWorld w;
    if (shelltest::withoutKeyboardFocus()) GTEST_SKIP() << shelltest::kNoKeyboardFocus;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    w.window->handlers().keyPressed = [&](int k, Qt::KeyboardModifiers m) {
        keys.push_back({k, m});
    };
    // The list has the focus for the first two keys. A key handled both on the list and on its way
    // up to the window would be recorded twice, which the count below catches.
    QTest::keyClick(w.window->songList(), Qt::Key_Delete);
    QTest::keyClick(w.window->songList(), Qt::Key_U, Qt::AltModifier);
    // With the focus on the window itself the key arrives without passing through a child.
    w.window->setFocus();
    QTest::keyClick(w.window.get(), Qt::Key_Return);
    // QTest presses Alt itself before U; the window sees that press too.
    std::erase_if(keys, [](auto& k) { return k.first == Qt::Key_Alt; });
    // The indexed reads below need exactly these three entries, so a wrong count must end the test
    // here.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2].first, Qt::Key_Return);
    EXPECT_EQ(keys[0].first, Qt::Key_Delete);
    EXPECT_EQ(keys[1].first, Qt::Key_U);
    EXPECT_EQ(keys[1].second, Qt::AltModifier);
}

// Builds the mouse event by hand, so that the global position is exactly the one given. The local
// position is worked out from where the target is now, since the window moves during a drag. As in
// Qt's own events, a move names no causing button and only reports the one held, and a release
// reports none as held. The event is delivered before the function returns.
void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button) {
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent e(type, local, local, QPointF(global),
                  type == QEvent::MouseMove ? Qt::NoButton : button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, {});
    QCoreApplication::sendEvent(target, &e);
}

TEST(MainWindow, DragByBackground_MovesByThePointersTravel) {
    WindowWorld w;
    // As on X11 without a window manager: the window system does not take the move.
    w.window->drag().systemMove = [](QWindow&) { return false; };
    // Set by the test as well, so that the drag by hand is taken whatever platform the test runs
    // on.
    w.window->drag().byHand = true;
    const QPoint start = w.window->pos();
    const QPoint grab = w.window->mapToGlobal(QPoint(300, 4));  // title strip, no control
    sendMouse(w.window.get(), QEvent::MouseButtonPress, grab, Qt::LeftButton);
    EXPECT_TRUE(w.window->drag().dragging);
    sendMouse(w.window.get(), QEvent::MouseMove, grab + QPoint(40, 25), Qt::LeftButton);
    EXPECT_EQ(w.window->pos(), start + QPoint(40, 25));
    // The window moved under the pointer; the next move still counts from the start.
    sendMouse(w.window.get(), QEvent::MouseMove, grab + QPoint(-10, 5), Qt::LeftButton);
    EXPECT_EQ(w.window->pos(), start + QPoint(-10, 5));
    sendMouse(w.window.get(), QEvent::MouseButtonRelease, grab + QPoint(-10, 5), Qt::LeftButton);
    EXPECT_FALSE(w.window->drag().dragging);
    // The release has ended the drag, so a later move with no button held must leave the window
    // where it is.
    sendMouse(w.window.get(), QEvent::MouseMove, grab + QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(w.window->pos(), start + QPoint(-10, 5));
}

TEST(MainWindow, DragByTitle_SameMoveAndTheFolderBoxStays) {
    WindowWorld w;
    w.window->drag().systemMove = [](QWindow&) { return false; };
    w.window->drag().byHand = true;
    w.browser.folderBoxVisible = true;
    w.window->render();
    const QPoint start = w.window->pos();
    QLabel* title = w.window->caption();
    EXPECT_EQ(title->text(), "Tovik Blendwave");
    const QPoint grab = title->mapToGlobal(QPoint(5, 5));
    // The title starts a drag with the right button too.
    sendMouse(title, QEvent::MouseButtonPress, grab, Qt::RightButton);
    sendMouse(title, QEvent::MouseMove, grab + QPoint(7, 9), Qt::RightButton);
    EXPECT_EQ(w.window->pos(), start + QPoint(7, 9));
    EXPECT_TRUE(w.browser.folderBoxVisible);
    // A press while dragging does not restart the drag.
    sendMouse(title, QEvent::MouseButtonPress, grab + QPoint(7, 9), Qt::LeftButton);
    sendMouse(title, QEvent::MouseMove, grab + QPoint(20, 20), Qt::LeftButton);
    EXPECT_EQ(w.window->pos(), start + QPoint(20, 20));
    sendMouse(title, QEvent::MouseButtonRelease, grab + QPoint(20, 20), Qt::LeftButton);
    // A move over the background hides the folder box.
    sendMouse(w.window.get(), QEvent::MouseMove, w.window->mapToGlobal(QPoint(300, 4)),
              Qt::NoButton);
    EXPECT_FALSE(w.browser.folderBoxVisible);
    // No render() was called since the move, so the hidden state must have reached the tree
    // directly.
    EXPECT_FALSE(w.window->folderTree()->isVisible());
}

// Wayland, and X11 with a window manager: the press asks the compositor to move the window, and
// nothing moves it by hand.
TEST(MainWindow, DragByBackgroundOrTitle_AsksTheWindowSystemToMove) {
    WindowWorld w;
    std::vector<QWindow*> asked;
    // Returning true means that the window system has taken the move. The window must then not
    // count itself as dragging, or it would shift itself by hand as well when the pointer moves.
    w.window->drag().systemMove = [&](QWindow& window) {
        asked.push_back(&window);
        return true;
    };
    const QPoint start = w.window->pos();
    const QPoint grab = w.window->mapToGlobal(QPoint(300, 4));
    sendMouse(w.window.get(), QEvent::MouseButtonPress, grab, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], w.window->windowHandle());
    EXPECT_FALSE(w.window->drag().dragging);
    sendMouse(w.window.get(), QEvent::MouseMove, grab + QPoint(40, 25), Qt::LeftButton);
    EXPECT_EQ(w.window->pos(), start);
    sendMouse(w.window.get(), QEvent::MouseButtonRelease, grab + QPoint(40, 25), Qt::LeftButton);

    QLabel* title = w.window->caption();
    const QPoint onTitle = title->mapToGlobal(QPoint(5, 5));
    sendMouse(title, QEvent::MouseButtonPress, onTitle, Qt::LeftButton);
    sendMouse(title, QEvent::MouseMove, onTitle + QPoint(7, 9), Qt::LeftButton);
    sendMouse(title, QEvent::MouseButtonRelease, onTitle + QPoint(7, 9), Qt::LeftButton);
    // Press, move and release together ask only once, so the background and the title make two
    // requests.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(w.window->drag().systemMoves, 2);
    EXPECT_EQ(w.window->pos(), start);
}

// The platform the test runs on answers for itself. Offscreen, as X11 without a window manager,
// takes no move: the window follows by hand. On Wayland the window never moves by hand, and
// the compositor takes the move when the press came from a seat (the headless one has none).
TEST(MainWindow, DragByBackground_ThePlatformsAnswerDecides) {
    WindowWorld w;
    const bool wayland = QGuiApplication::platformName() == "wayland";
    // The window chose byHand itself from the platform; this test leaves it and systemMove
    // untouched.
    EXPECT_EQ(w.window->drag().byHand, !wayland);
    const QPoint grab = w.window->mapToGlobal(QPoint(300, 4));
    sendMouse(w.window.get(), QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // systemMoves goes up only for a request that was taken, so after one press it tells whether
    // the platform accepted.
    const bool compositorMoves = w.window->drag().systemMoves == 1;
    // The drag by hand starts only when the request was refused and the platform is not Wayland.
    // Offscreen the refusal gives true; on Wayland the result is false whether the compositor
    // takes the move or not.
    EXPECT_EQ(w.window->drag().dragging, !compositorMoves && !wayland);
    if (QGuiApplication::platformName() == "offscreen") {
        EXPECT_FALSE(compositorMoves);
    }
    sendMouse(w.window.get(), QEvent::MouseButtonRelease, grab, Qt::LeftButton);
}

TEST(MainWindow, DriveSelectorFocus_ShowsTheFolderBox) {
    WindowWorld w;
    if (shelltest::withoutKeyboardFocus()) GTEST_SKIP() << shelltest::kNoKeyboardFocus;
    // setFocus gives a widget the keyboard focus only in an active window, and it is the arrival
    // of the focus that opens the folder box.
    w.window->activateWindow();
    w.window->volumeBox()->setFocus();
    EXPECT_TRUE(w.browser.folderBoxVisible);
    EXPECT_TRUE(w.window->folderTree()->isVisible());
}

// Lists the menu depth first, each submenu right after its heading, with two ">" for each level: a
// top item has none, and an item one level down reads ">>Select unplayed files". A separator would
// show up as "-", so an unexpected one makes the lists differ.
QStringList captionsOf(const QMenu* menu, int depth = 0) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        out << QString(depth * 2, '>') + (a->isSeparator() ? "-" : a->text());
        if (a->menu()) out << captionsOf(a->menu(), depth + 1);
    }
    return out;
}

// Makes the runs of blanks inside the captions countable, where a literal would hide whether there
// are 25 or 26.
QString spaces(int n) {
    return QString(n, ' ');
}

TEST(MainMenu, Captions_MatchCharacterForCharacter) {
    WindowWorld w;
    const QStringList expected{"Selection functions",
                               ">>Select unplayed files",
                               ">>Tag selected as played",
                               ">>Tag selected as unplayed",
                               ">>Remove selected from list" + spaces(4) + "(Del)",
                               ">>Total selected playtime",
                               "Playlist actions",
                               ">>Add file(s) to last opened playlist" + spaces(2) + "(alt-Q)",
                               ">>Import Playlistfiles" + spaces(25) + "(alt-I)",
                               ">>Add selected file(s) to playlist" + spaces(7) + "(alt-A)",
                               ">>Clear playlist file" + spaces(28) + "(alt-C)",
                               ">>Update Playlistfile" + spaces(25) + "(alt-U)",
                               "Recording section",
                               "Settings"};
    // Whole lists are compared, so a change of order or nesting fails as well as a changed
    // caption.
    EXPECT_EQ(captionsOf(w.window->menu()), expected);
}

TEST(MainMenu, EachItem_RunsItsHandler) {
    WindowWorld w;
    QStringList ran;
    shell::MainMenuHandlers& m = w.window->handlers().menu;
    // Makes a handler that notes its own name. The name is captured by value because the parameter
    // is gone once log returns, while ran is captured by reference so that all handlers write to
    // the same list.
    auto log = [&](const char* name) { return [&ran, name] { ran << name; }; };
    m.selectUnplayed = log("selectUnplayed");
    m.tagPlayed = log("tagPlayed");
    m.tagUnplayed = log("tagUnplayed");
    m.removeSelected = log("removeSelected");
    m.selectedPlaytime = log("selectedPlaytime");
    m.quickAdd = log("quickAdd");
    m.importPlaylists = log("importPlaylists");
    m.addToPlaylist = log("addToPlaylist");
    m.clearPlaylist = log("clearPlaylist");
    m.updatePlaylist = log("updatePlaylist");
    m.recordingSection = log("recordingSection");
    m.settings = log("settings");
    QStringList names;
    for (QAction* a : w.window->menu()->findChildren<QAction*>()) {
        // findChildren also goes down into the submenus. It returns unnamed actions and submenu
        // headings too, which have no handler to run.
        if (a->objectName().isEmpty() || a->menu()) continue;
        a->trigger();
        names << a->objectName();
    }
    // Handlers are logged under the object names of their actions, so equal lists mean that every
    // item ran its own handler, once, and no other.
    EXPECT_EQ(ran, names);
    // Keeps the comparison above from passing with items that have lost their names, or with two
    // empty lists.
    EXPECT_EQ(ran.size(), 12);
}

TEST(MainMenu, OptionsAndRightClickOnTheList_PopItUp) {
    WindowWorld w;
    w.window->popUpMenu();
    EXPECT_TRUE(w.window->menu()->isVisible());
    // Hidden again so that the second check can only pass if the right click opens the menu anew.
    w.window->menu()->hide();
    QListView* view = w.window->songList();
    // Mouse events of an item view go to its viewport. Only a press is sent, so the menu must open
    // without waiting for the release.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    EXPECT_TRUE(w.window->menu()->isVisible());
    w.window->menu()->hide();
}

// A drag is taken only when the drop would be; the drop reaches the handler with its items.
TEST(MainWindow, DragAndDrop_AcceptedOnlyWhereTheDropWouldBe) {
    WindowWorld w;
    QList<QList<QUrl>> dropped;
    w.window->handlers().canDrop = [](const QList<QUrl>& urls) {
        return urls.first().fileName().endsWith(".mp3");
    };
    w.window->handlers().dropped = [&](const QList<QUrl>& urls) { dropped << urls; };
    for (bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(wanted ? "/m/a.mp3" : "/m/a.txt")});
        // The position is over the list, but the events are sent to the window, which decides for
        // its whole area.
        const QPoint at = w.window->songList()->geometry().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w.window.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), wanted);
        // The drop is sent even when the enter was refused, so the drop has to ask canDrop itself
        // and not rely on the earlier answer.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w.window.get(), &drop);
        EXPECT_EQ(drop.isAccepted(), wanted);
    }
    // Two drops were sent and only the .mp3 may have reached the handler.
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped.first(), QList<QUrl>{QUrl::fromLocalFile("/m/a.mp3")});
}

TEST(MainWindow, Picture_PlayingWithAList) {
    WindowWorld w({"Aurora Lane - Morning Drive.mp3", "Basement Tapes - Loop 17.mp3",
                   "City Lights - Night Bus.mp3", "Dune Radio - Sand and Static.mp3",
                   "Echo Park - Slow Return.mp3", "Foxglove - Paper Boats.mp3",
                   "Glass Harbour - Tides.mp3", "Hollow Pines - Evening.mp3"});
    w.state.TimeColorIndex = 2;
    shell::applyTimeColour(w.state);
    w.state.caption = "Tovik Blendwave v4.0";
    w.player.selectMode(player::PlayMode::Random);
    w.list.setListIndex(2);
    w.list.setSelected(2, true);
    w.player.playSelected();
    // Selected after the start, these two rows are only highlighted; the song that plays stays the
    // third entry.
    w.list.setSelected(4, true);
    w.list.setSelected(5, true);
    // 437 ticks are 43.7 s, so the time display and the slider stand well into the song, which is
    // still the first one started.
    w.tick(437);
    w.window->render();
    const QImage picture = w.window->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(574, 445));
    const QString out = QStringLiteral(BLENDWAVE_BINARY_DIR "/main_window.png");
    // Here the picture is a result of the test, so failing to write it is a failure.
    EXPECT_TRUE(picture.save(out)) << out.toStdString();
    EXPECT_EQ(w.window->songTitle()->text(), "City Lights - Night Bus");
}

TEST(MainWindow, EveryCaption_FitsItsBox) {
    WindowWorld w;
    // A song is started so that the title label holds a real title when the captions are measured.
    w.click(w.window->transportButton(0));
    w.tick();
    // The counts and the time are digits, with no descent below their small boxes: the skin's
    // tests look at their ink.
    for (const std::string& misfit :
         testing_fit::misfits(*w.window, {"selectCount", "listCount", "timeDisplay"}))
        ADD_FAILURE() << misfit;
}

}  // namespace

TEST(MainWindow, Status_ShowsTheEngineSentenceAndHidesWhenEmpty) {
    WindowWorld w;
    // A child widget reports itself as visible only while its window is shown, so without this the
    // check on the status would fail.
    w.window->show();
    w.window->setStatus(QStringLiteral("No audio device found; playing silently."));
    ASSERT_NE(w.window->status(), nullptr);
    EXPECT_TRUE(w.window->status()->isVisible());
    EXPECT_EQ(w.window->status()->text(), "No audio device found; playing silently.");
    // Over the caption between the transport row and the list, inside the window.
    EXPECT_TRUE(w.window->rect().contains(w.window->status()->geometry()));
    // QRect's bottom() is the last row inside the rectangle, so a strictly smaller value means
    // that the status and the list share no row.
    EXPECT_LT(w.window->status()->geometry().bottom(), w.window->songList()->geometry().top());
    // An empty text has to hide the label, not leave an empty box over the skin.
    w.window->setStatus(QString());
    EXPECT_FALSE(w.window->status()->isVisible());
}
