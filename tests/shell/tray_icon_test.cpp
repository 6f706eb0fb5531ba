// The notification-area icon: its menu, which mouse events open it, and one icon at most.
#include <gtest/gtest.h>
#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/tray_icon.h"

namespace {

struct Tray {
    int playNext = 0, maximize = 0, exits = 0;
    shell::TrayIcon tray;
    explicit Tray(bool available)
        : tray(shell::TrayHandlers{[this] { ++playNext; }, [this] { ++maximize; },
                                   [this] { ++exits; }},
               QIcon(), available) {}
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
    for (int i = 0; i < 5; ++i) t.tray.AddIcon();
    EXPECT_EQ(t.tray.findChildren<QSystemTrayIcon*>().size(), 1);
    ASSERT_NE(t.tray.icon(), nullptr);
    EXPECT_EQ(t.tray.icon()->toolTip(), "Blendwave");
    EXPECT_TRUE(t.tray.shown());
    t.tray.DeleteIcon();
    EXPECT_FALSE(t.tray.shown());
    t.tray.AddIcon();
    EXPECT_EQ(t.tray.findChildren<QSystemTrayIcon*>().size(), 1);
}

TEST(TrayIcon, NoNotificationArea_GoesOnWithoutAnIcon) {
    Tray t(false);
    t.tray.AddIcon();
    t.tray.AddIcon();
    EXPECT_EQ(t.tray.icon(), nullptr);
    EXPECT_FALSE(t.tray.shown());
    t.tray.DeleteIcon();
    EXPECT_TRUE(t.tray.activated(QSystemTrayIcon::Trigger));  // the menu still works
    t.tray.menu().hide();
}

}  // namespace
