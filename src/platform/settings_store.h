#pragma once
// Per-user storage of text values addressed by application, section and key.
#include <QString>
#include <stdexcept>

namespace platform {

struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // The stored text, or `def` when the application, section or key is absent.
    virtual QString get(const QString& application, const QString& section, const QString& key,
                        const QString& def) const = 0;
    // Stores the text, creating what is needed. Throws SettingsError when it cannot be kept.
    virtual void save(const QString& application, const QString& section, const QString& key,
                      const QString& value) = 0;
};

}  // namespace platform
