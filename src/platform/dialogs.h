#pragma once
// Message boxes and file dialogs.
#include <QString>
#include <optional>

namespace platform {

enum class MessageIcon { None, Information, Critical, Question };

// The program's title, the caption of messages that have none of their own.
inline const QString kAppTitle = QStringLiteral("Blendwave");

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A message with one OK button.
    virtual void message(const QString& text, const QString& caption = kAppTitle,
                         MessageIcon icon = MessageIcon::None) = 0;
    // Yes/No; `defaultNo` makes No the default button. True for Yes.
    virtual bool askYesNo(const QString& text, const QString& caption = kAppTitle,
                          bool defaultNo = false) = 0;
    // File dialogs; `filter` in the form "*.m3u|*.m3u" (description|pattern). nullopt on cancel.
    virtual std::optional<QString> openFile(const QString& title, const QString& filter,
                                            const QString& folder, const QString& fileName) = 0;
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter,
                                            const QString& folder, const QString& fileName) = 0;
};

}  // namespace platform
