// The recording window draws the section's state and forwards clicks and edits.
#include "recorder/recording_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include "platform/virtual_timers.h"
#include "recorder/recording_section.h"
#include "tests/fakes/fake_capture_device.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/text_fit.h"

namespace {

// Drives the recording window as a user would, on a fake capture device, fake dialogs, in-memory
// settings and virtual time, and checks its geometry, captions and visibility. SetUp stores the
// adjust switch and shows a 300 by 284 main window first, because docking places the recording
// window against the main one. Clicks and typed text go through the child widgets into the
// section, and the section's answers are read back from other widgets. The window is declared
// last, so it goes before the section and the main window it was built on.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.save("Blendwave", "Setting", "adjust", "True");
        main.setGeometry(200, 100, 300, 284);
        main.show();
        window = std::make_unique<recorder::RecordingWindow>(section, &main,
                                                             recorder::Placement::Beside);
        section.dock();
    }
    // Finds a widget by object name and type, so a wrong type gives null just as a missing name
    // does. The expectation does not end the test: a caller that uses the result at once would
    // crash on null, which is why the geometry loop asserts again.
    template <class T = QWidget>
    T* child(const char* name) {
        auto* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    fakes::FakeCaptureDevice device;
    platform::VirtualTime time;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore settings;
    recorder::RecordingSection section{device, time, dialogs, settings};
    QWidget main;
    // With Placement::Inside this is also a Qt child of main. Being destroyed first, it leaves
    // main's child list, so main does not delete it a second time.
    std::unique_ptr<recorder::RecordingWindow> window;
};

TEST_F(WindowTest, Controls_SitWhereTheTwipsSay) {
    EXPECT_EQ(window->size(), QSize(148, 284));
    struct Place {
        const char* name;
        QRect r;
    } places[] = {
        {"chooseFile", recorder::fromTwips(60, 60, 1485, 405)},
        {"startRecording", recorder::fromTwips(60, 540, 1995, 405)},
        {"fadeOutAndStop", recorder::fromTwips(60, 1020, 1965, 405)},
        {"infoFrame", recorder::fromTwips(0, 1470, 2205, 1245)},
        {"recordingHelp", recorder::fromTwips(90, 240, 2070, 435)},  // kept inside the frame
        {"volumeHelp", recorder::fromTwips(90, 780, 1965, 405)},
        {"mbLimitBox", recorder::fromTwips(1380, 2760, 435, 240)},
        {"minutesLimitBox", recorder::fromTwips(1380, 3030, 435, 240)},
        {"calibrate", recorder::fromTwips(120, 3450, 1905, 195)},
        {"levelMeter", recorder::fromTwips(90, 3660, 1995, 135)},
        {"levelLamp", recorder::fromTwips(2100, 3660, 75, 135)},
        {"volumeAdjustState", recorder::fromTwips(150, 4050, 585, 195)},
    };
    for (const auto& p : places) {
        auto* w = child(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.r) << p.name;
    }
    // The labels of the Info frame lie wholly inside it, so no caption is clipped.
    const QRect frameInside =
        QRect(QPoint(0, 0), child("infoFrame")->size()).adjusted(1, 1, -1, -1);
    // The frame's rectangle starts at (0, 0) because a child's geometry is relative to its parent,
    // not to the window.
    for (const char* name : {"recordingHelp", "volumeHelp"})
        EXPECT_TRUE(frameInside.contains(child(name)->geometry())) << name;
    // Fixes the scale in plain pixels, 15 twips to one: 60 / 15 = 4, 540 / 15 = 36, 1995 / 15 =
    // 133, 405 / 15 = 27. The table above uses fromTwips on its expected side, so it could not
    // notice a wrong scale.
    EXPECT_EQ(recorder::fromTwips(60, 540, 1995, 405), QRect(4, 36, 133, 27));
    EXPECT_EQ(child<QLabel>("mbLimitCaption")->text(), "Stop recording at           MB");
    EXPECT_EQ(child<QLabel>("minutesLimitCaption")->text(), "Stop recording at           Min.");
    EXPECT_EQ(child<QLabel>("exit")->text(), "Exit");
    // "Exit" at its design size, bold 8.25 pt, wide enough for the word, its right edge kept.
    auto* exit = child<QLabel>("exit");
    EXPECT_DOUBLE_EQ(exit->font().pointSizeF(), 8.25);
    EXPECT_TRUE(exit->font().bold());
    EXPECT_GE(exit->width(), exit->sizeHint().width());
    // QRect::right() is x + width - 1, here 124 + 21 - 1 = 144. Keeping that edge while the label
    // is widened means it grows to the left.
    EXPECT_EQ(exit->geometry().right(), recorder::fromTwips(1860, 4050, 315, 225).right());
    EXPECT_EQ(exit->y(), recorder::fromTwips(1860, 4050, 315, 225).y());
    // Each caption ends where its box begins; its unit starts clear of the box, uncut.
    for (int i = 0; i < 2; ++i) {
        const QRect box = child(i == 0 ? "mbLimitBox" : "minutesLimitBox")->geometry();
        EXPECT_LE(child(i == 0 ? "mbLimitCaption" : "minutesLimitCaption")->geometry().right(),
                  box.left() - 1);
        auto* unit = child<QLabel>(i == 0 ? "mbLimitUnit" : "minutesLimitUnit");
        EXPECT_EQ(unit->text(), i == 0 ? "MB" : "Min.");
        // The box covers x 92 to 120, so the unit may start at 124 at the earliest.
        EXPECT_GE(unit->x(), box.right() + 4);
        EXPECT_GE(unit->width(), unit->sizeHint().width());
        EXPECT_LE(unit->geometry().right(), window->width() - 1);
    }
    EXPECT_EQ(child<QLabel>("volumeAdjustState")->text(), "enabled");
}

TEST_F(WindowTest, Docking_PlacesItAtTheMainWindowsRightEdgeAndMenuShowsIt) {
    EXPECT_FALSE(window->isVisible());
    // right() is the last column inside the frame, hence the + 1. Without window decorations this
    // gives (500, 100).
    EXPECT_EQ(window->pos(), QPoint(main.frameGeometry().right() + 1, main.frameGeometry().top()));
    section.openWindow();
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(child("exit"), Qt::LeftButton);  // Exit
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, ClicksAndEdits_ReachTheSection) {
    section.openWindow();
    QTest::mouseClick(child("recordingHelp"), Qt::LeftButton);
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown[0].text, recorder::recordingHelpText());

    auto* mb = child<QLineEdit>("mbLimitBox");
    // The typed digits must replace the stored limit, not be added to it.
    mb->selectAll();
    QTest::keyClicks(mb, "700");
    // The minutes follow from the size: 700 * 1048576 bytes at 176400 bytes per second is about
    // 4161 s, or 69 whole minutes.
    EXPECT_EQ(child<QLineEdit>("minutesLimitBox")->text(), "69");

    QTest::mouseClick(child("volumeAdjustState"), Qt::LeftButton);
    EXPECT_FALSE(section.adjustEnabled());
    EXPECT_EQ(child<QLabel>("volumeAdjustState")->text(), "disabled");
}

TEST_F(WindowTest, LevelTick_DrawsMeterAndLamp_AndAPictureIsWritten) {
    section.openWindow();
    // 17640 bytes are 8820 samples, 100 ms of 16-bit stereo at 44100 Hz. The sound goes in before
    // the clock moves, so the level tick at 100 ms finds it.
    std::vector<std::int16_t> loud(17640 / 2, -24000);
    device.current()->capture(loud.data(), 17640);
    time.advance(100);
    EXPECT_EQ(child<QProgressBar>("levelMeter")->value(), static_cast<int>(section.meterPercent));
    // A peak of 24000 out of 32768 is about 73 percent, a little above this bound.
    EXPECT_GT(child<QProgressBar>("levelMeter")->value(), 70);
    EXPECT_TRUE(child<QLabel>("levelLamp")->styleSheet().contains("rgb(255,128,0)"));
    section.setVolumeAdjustLabel("Volume adjust <");
    EXPECT_EQ(child<QLabel>("volumeAdjust")->text(), "Volume adjust <");
    const QString out = QDir(BLENDWAVE_BINARY_DIR).filePath("recording_window.png");
    EXPECT_TRUE(window->grab().save(out));
}

TEST_F(WindowTest, EveryCaption_FitsItsBoxAndCrossesNoLine) {
    // The limit captions run under their boxes: the words before the box fit in front of it.
    for (const char* name : {"mbLimitCaption", "minutesLimitCaption"}) {
        auto* caption = child<QLabel>(name);
        // Cuts the caption at its first double space, leaving "Stop recording at"; the gap and the
        // unit after it are not meant to fit in front of the box.
        const QString before = caption->text().section(QStringLiteral("  "), 0, 0);
        EXPECT_LE(testing_fit::textSize(caption->font(), before, 0, false).width(),
                  caption->contentsRect().width())
            << name;
    }
    for (const std::string& misfit :
         testing_fit::misfits(*window, {"mbLimitCaption", "minutesLimitCaption"}))
        ADD_FAILURE() << misfit;
}

// Wayland: a panel in the main window's frame, which widens while it shows; "_" hiding the main
// window hides the panel with it, and it comes back with it.
TEST_F(WindowTest, InsidePlacement_APanelInTheMainWindowsFrame) {
    // The old window goes first, so that two windows are never attached to the section at once.
    window.reset();
    window =
        std::make_unique<recorder::RecordingWindow>(section, &main, recorder::Placement::Inside);
    // SetUp docked the section for the earlier window; the new one needs its own docking to get a
    // position.
    section.dock();
    EXPECT_EQ(window->parentWidget(), &main);
    EXPECT_FALSE(window->isWindow());
    // A child's position counts from main's top left corner, so the panel starts just past the 300
    // pixels of the main window's content.
    EXPECT_EQ(window->pos(), QPoint(300, 0));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(main.size(), QSize(300, 284));
    section.openWindow();
    EXPECT_TRUE(window->isVisible());
    // 300 + 148, the panel's own width; closing it must give back exactly that much.
    EXPECT_EQ(main.size(), QSize(448, 284));
    EXPECT_TRUE(main.rect().contains(window->geometry()));
    // Hiding a parent hides its children too. Docking while main is hidden must not make the
    // section forget that the panel was open.
    main.hide();
    section.dock();
    main.show();
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(child("exit"), Qt::LeftButton);  // Exit
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(main.size(), QSize(300, 284));
}

TEST_F(WindowTest, Placement_InsideOnWaylandBesideElsewhere) {
    // The platform is known only at run time, so the expected placement is worked out from the one
    // the test runs on.
    const bool wayland = QGuiApplication::platformName() == "wayland";
    EXPECT_EQ(recorder::placementForPlatform(),
              wayland ? recorder::Placement::Inside : recorder::Placement::Beside);
    EXPECT_EQ(recorder::RecordingWindow(section).placement(), recorder::Placement::Beside)
        << "without a main window it has its own";
}

}  // namespace
