#include "platform/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {

QString toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(u';', u' ') + ")";
    return out.join(";;");
}

void QtDialogs::message(const QString& text, const QString& caption, MessageIcon icon) {
    QMessageBox box(parent_);
    box.setWindowTitle(caption);
    box.setText(text);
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
    return box.exec() == QMessageBox::Yes;
}

namespace {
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
