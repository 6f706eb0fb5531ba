#pragma once
// The application and section names of the settings keys that start-up and shutdown use.
#include <QString>

namespace app::keys {

inline const QString kBlendwave = QStringLiteral("Blendwave");
inline const QString kSonodrive = QStringLiteral("Sonodrive");
inline const QString kMain = QStringLiteral("Microsoft Visual Basic AddIns");
inline const QString kSetting = QStringLiteral("Setting");
inline const QString kPath = QStringLiteral("Path");

}  // namespace app::keys
