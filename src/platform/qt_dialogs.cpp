/*
 * Shows message boxes and file choosers with Qt. A message is laid out by setLines, which measures
 * the text before it decides how the box receives it, while a yes/no question goes to its box
 * unmeasured. Both choosers build their arguments through startPath and toQtFilter, then turn Qt's
 * empty result into nullopt, so a caller can tell a cancelled dialog from a chosen path. The boxes
 * and choosers run modally and return once the user has answered.
 */
#include "platform/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace platform {

namespace {

// Room a message box takes beside its text: the icon, the margins and the frame, pixels.
constexpr int kBoxChrome = 160;

// The messages are written as lines. Qt's box re-wraps any line wider than about 500 pixels,
// in mid-phrase; where every line fits the screen the box shows them as written instead.
void setLines(QMessageBox& box, const QString& text) {
    const QFontMetrics metrics(box.font());
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // With no screen to measure against, or a line too wide for it, the text is left to Qt's own
    // wrapping. A widest line of 700 pixels needs 860 with the chrome: it stays as written on a
    // 1920-pixel screen and wraps on an 800-pixel one.
    const QScreen* screen = box.screen();
    if (!screen || widest + kBoxChrome > screen->availableGeometry().width()) {
        box.setText(text);
        return;
    }
    // Rich text is what makes the white-space style work, so the message must be escaped, or a "<"
    // or "&" in a file name would be read as markup.
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
                QStringLiteral("</p>"));
}

}  // namespace

QString toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Steps over whole pairs, so a last description without a pattern is dropped.
    // "Lists|*.m3u;*.pls|All|*.*" gives "Lists (*.m3u *.pls);;All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(u';', u' ') + ")";
    return out.join(";;");
}

void QtDialogs::message(const QString& text, const QString& caption, MessageIcon icon) {
    QMessageBox box(parent_);
    box.setWindowTitle(caption);
    setLines(box, text);
    box.setIcon(icon == MessageIcon::Critical      ? QMessageBox::Critical
                : icon == MessageIcon::Information ? QMessageBox::Information
                : icon == MessageIcon::Question    ? QMessageBox::Question
                                                   : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::askYesNo(const QString& text, const QString& caption, bool defaultNo) {
    QMessageBox box(parent_);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    // Any result other than Yes counts as a no.
    return box.exec() == QMessageBox::Yes;
}

namespace {
// An absolute file name wins over the folder, and an empty name opens the folder itself.
QString startPath(const QString& folder, const QString& fileName) {
    if (fileName.isEmpty()) return folder;
    if (QDir::isAbsolutePath(fileName)) return fileName;
    return folder.isEmpty() ? fileName : QDir(folder).filePath(fileName);
}
}  // namespace

std::optional<QString> QtDialogs::openFile(const QString& title, const QString& filter,
                                           const QString& folder, const QString& fileName) {
    const QString f = QFileDialog::getOpenFileName(parent_, title, startPath(folder, fileName),
                                                   toQtFilter(filter));
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<QString> QtDialogs::saveFile(const QString& title, const QString& filter,
                                           const QString& folder, const QString& fileName) {
    // The callers ask their own overwrite question where they need one.
    const QString f = QFileDialog::getSaveFileName(parent_, title, startPath(folder, fileName),
                                                   toQtFilter(filter), nullptr,
                                                   QFileDialog::DontConfirmOverwrite);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

}  // namespace platform
