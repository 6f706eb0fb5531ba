// The folder tree on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "shell/folder_box.h"

namespace {

// The current folder, deep under many siblings, is in view as soon as the box is first shown,
// also once the folders around it have loaded (rows arrive in the background).
TEST(FolderBox, FirstShow_ShowsTheCurrentFolder) {
    QTemporaryDir tmp;
    for (int i = 0; i < 60; ++i)
        QDir().mkpath(tmp.path() + QStringLiteral("/d%1").arg(i, 2, 10, QChar('0')));
    const QString folder = tmp.path() + "/d55/inner/deep";
    QDir().mkpath(folder);
    for (int i = 0; i < 30; ++i)
        QDir().mkpath(tmp.path() + QStringLiteral("/d55/inner/a%1").arg(i));

    shell::FolderTree box(nullptr);
    box.resize(240, 160);
    box.showFolder(folder);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const auto inView = [&] {
        const QModelIndex current = box.currentIndex();
        return box.folderAt(current) == folder &&
               box.viewport()->rect().contains(box.visualRect(current));
    };
    EXPECT_TRUE(inView()) << "at once";
    QTest::qWait(1000);
    EXPECT_TRUE(inView()) << "after loading";
}

}  // namespace
