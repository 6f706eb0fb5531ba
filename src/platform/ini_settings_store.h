#pragma once
// SettingsStore on one INI file per application in a folder
// ($XDG_CONFIG_HOME/blendwave/ by default), e.g. "Blendwave.ini" with "[Setting]" "adjust=True".
#include <QHash>
#include <QString>

#include "platform/settings_store.h"

namespace platform {

class IniSettingsStore : public SettingsStore {
  public:
    explicit IniSettingsStore(QString folder);
    // $XDG_CONFIG_HOME/blendwave, or ~/.config/blendwave.
    static QString defaultFolder();

    QString get(const QString& application, const QString& section, const QString& key,
                const QString& def) const override;
    void save(const QString& application, const QString& section, const QString& key,
              const QString& value) override;

    QString fileOf(const QString& application) const;

  private:
    using Sections = QHash<QString, QHash<QString, QString>>;
    Sections read(const QString& application) const;

    QString folder_;
};

// Parses INI text; lines it cannot read are passed over, so a damaged file reads as absent values.
QHash<QString, QHash<QString, QString>> parseIni(const QString& text);

}  // namespace platform
