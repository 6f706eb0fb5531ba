#pragma once
// Dialogs on QMessageBox and QFileDialog.
#include "platform/dialogs.h"

class QWidget;

namespace platform {

class QtDialogs : public Dialogs {
  public:
    // Messages are centred over `parent` when it is visible.
    void setParent(QWidget* parent) { parent_ = parent; }

    void message(const QString& text, const QString& caption, MessageIcon icon) override;
    bool askYesNo(const QString& text, const QString& caption, bool defaultNo) override;
    std::optional<QString> openFile(const QString& title, const QString& filter,
                                    const QString& folder, const QString& fileName) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& folder, const QString& fileName) override;

  private:
    QWidget* parent_ = nullptr;
};

// "*.m3u|*.m3u" (description|pattern pairs) to Qt's "*.m3u (*.m3u)".
QString toQtFilter(const QString& filter);

}  // namespace platform
