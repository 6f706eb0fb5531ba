// The message box on the offscreen platform: lines written for it are shown as written.
#include "platform/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// Both stay 0 if the box or its label is not found, which the test detects through lineSpacing.
struct Shown {
    int labelHeight = 0;
    int lineSpacing = 0;
};

// Shows `text` in the program's message box and reads its text label before closing it.
Shown showMessage(const QString& text) {
    Shown shown;
    // Queued before the box opens, because message() holds this thread until the box closes; the
    // callback runs from the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.labelHeight = label->height();
            shown.lineSpacing = label->fontMetrics().lineSpacing();
            if (const QByteArray dir = qgetenv("BLENDWAVE_GRAB_DIR"); !dir.isEmpty())
                box->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/message.png"));
        }
        // Closes the box even when no label was found; otherwise message() would never return.
        box->accept();
    });
    platform::QtDialogs dialogs;
    dialogs.message(text, platform::kAppTitle, platform::MessageIcon::Information);
    return shown;
}

TEST(QtDialogsMessage, LinesWiderThanQtsWrapWidth_AreNotReWrapped) {
    const QStringList lines{
        "select the song on top of the playlist, press 'Start playing and record the sound to the "
        "selected file'",
        "",
        "a short line",
        "so you can see the total duration of the songs in your playlist. Fill your playlist",
    };
    const Shown shown = showMessage(lines.join(u'\n'));
    ASSERT_GT(shown.lineSpacing, 0) << "the box was not shown";
    // There are four lines, the empty one included, so the label must stay below five line
    // spacings. A single wrapped line would make a fifth.
    EXPECT_LT(shown.labelHeight, (lines.size() + 1) * shown.lineSpacing)
        << "a line was wrapped in two";
}

}  // namespace
