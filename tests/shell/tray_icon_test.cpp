// The notification-area icon: its menu, which mouse events open it, and one icon at most.
#include <gtest/gtest.h>
#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/tray_icon.h"

namespace {

// A desktop whose notification area comes and goes; it counts how often it was asked.
struct Tray {
    int playNext = 0, maximize = 0, exits = 0;
    bool areaExists;
    int asked = 0;
    shell::TrayIcon tray;
    explicit Tray(bool available)
        : areaExists(available),
          tray(shell::TrayHandlers{[this] { ++playNext; }, [this] { ++maximize; },
                                   [this] { ++exits; }},
               QIcon(), [this] {
                   ++asked;
                   return areaExists;
               }) {}
};

TEST(TrayIcon, Menu_CaptionsInOrderAndTheirActions) {
    Tray t(true);
    QStringList captions;
    for (QAction* a : t.tray.menu().actions()) captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, (QStringList{"Play Next", "Maximize", "-", "E&xit"}));
    const auto actions = t.tray.menu().actions();
    actions[0]->trigger();
    actions[1]->trigger();
    actions[3]->trigger();
    EXPECT_EQ(t.playNext, 1);
    EXPECT_EQ(t.maximize, 1);
    EXPECT_EQ(t.exits, 1);
}

TEST(TrayIcon, PressesAndDoubleClickOpenTheMenu_OthersDoNothing) {
    Tray t(true);
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool opens;
    };
    for (const Case& c :
         {Case{QSystemTrayIcon::Trigger, true}, Case{QSystemTrayIcon::DoubleClick, true},
          Case{QSystemTrayIcon::Context, true}, Case{QSystemTrayIcon::MiddleClick, false},
          Case{QSystemTrayIcon::Unknown, false}}) {
        SCOPED_TRACE(int(c.reason));
        EXPECT_EQ(t.tray.activated(c.reason), c.opens);
        EXPECT_EQ(t.tray.menu().isVisible(), c.opens);
        t.tray.menu().hide();
    }
    EXPECT_EQ(t.playNext + t.maximize + t.exits, 0);
}

TEST(TrayIcon, AddedOnEveryActivation_StaysOneIcon) {
    Tray t(true);
    for (int i = 0; i < 5; ++i) t.tray.addIcon();
    EXPECT_EQ(t.tray.findChildren<QSystemTrayIcon*>().size(), 1);
    ASSERT_NE(t.tray.icon(), nullptr);
    EXPECT_EQ(t.tray.icon()->toolTip(), "Blendwave");
    EXPECT_TRUE(t.tray.shown());
    t.tray.removeIcon();
    EXPECT_FALSE(t.tray.shown());
    t.tray.addIcon();
    EXPECT_EQ(t.tray.findChildren<QSystemTrayIcon*>().size(), 1);
}

TEST(TrayIcon, NoNotificationArea_GoesOnWithoutAnIcon) {
    Tray t(false);
    t.tray.addIcon();
    t.tray.addIcon();
    EXPECT_EQ(t.tray.icon(), nullptr);
    EXPECT_FALSE(t.tray.shown());
    t.tray.removeIcon();
    EXPECT_TRUE(t.tray.activated(QSystemTrayIcon::Trigger));  // the menu still works
    t.tray.menu().hide();
}

// A panel started after the program: the next activation, or the window system's report of
// the new notification area, adds the icon.
TEST(TrayIcon, AreaAppearingLater_GetsTheIconOnTheNextAddOrOnItsReport) {
    for (bool byReport : {false, true}) {
        SCOPED_TRACE(byReport ? "reported" : "next activation");
        Tray t(false);
        t.tray.addIcon();
        EXPECT_FALSE(t.tray.shown());
        EXPECT_FALSE(t.tray.reachable());
        t.areaExists = true;
        if (byReport)
            t.tray.trayAppeared();
        else
            t.tray.addIcon();
        EXPECT_TRUE(t.tray.shown());
        EXPECT_TRUE(t.tray.reachable());
    }
}

TEST(TrayIcon, EveryAddAsksTheDesktopAgain) {
    Tray t(false);
    for (int i = 0; i < 3; ++i) t.tray.addIcon();
    EXPECT_EQ(t.asked, 3);
}

// A report before the first activation, or after the shutdown removed the icon, adds nothing.
TEST(TrayIcon, AreaReport_AddsOnlyAnIconThatIsWanted) {
    Tray t(true);
    t.tray.trayAppeared();
    EXPECT_FALSE(t.tray.shown());
    t.tray.addIcon();
    t.tray.removeIcon();
    t.tray.trayAppeared();
    EXPECT_FALSE(t.tray.shown());
}

// An icon whose notification area went away cannot bring a hidden window back.
TEST(TrayIcon, AreaGone_IconNoLongerReachable) {
    Tray t(true);
    t.tray.addIcon();
    EXPECT_TRUE(t.tray.reachable());
    t.areaExists = false;
    EXPECT_FALSE(t.tray.reachable());
}

}  // namespace
