/*
 * Values live in a map under the triple of application, section and key; get() falls back to the
 * caller's default, and a save goes both into the map and onto the log `saved`.
 */
#pragma once
// Settings in memory; `failSaves` makes every save throw, as a read-only disk would.
#include <QMap>
#include <QString>
#include <tuple>
#include <vector>

#include "platform/settings_store.h"

namespace fakes {

class FakeSettingsStore : public platform::SettingsStore {
  public:
    using Key = std::tuple<QString, QString, QString>;

    QString get(const QString& a, const QString& s, const QString& k,
                const QString& def) const override {
        auto it = values.find({a, s, k});
        return it == values.end() ? def : *it;
    }
    void save(const QString& a, const QString& s, const QString& k, const QString& v) override {
        // Thrown before either write, so a failed save leaves the old value and the log as they
        // were.
        if (failSaves) throw platform::SettingsError("save failed");
        values[{a, s, k}] = v;
        saved.push_back({a, s, k, v});
    }
    bool has(const QString& a, const QString& s, const QString& k) const {
        return values.contains({a, s, k});
    }

    struct Save {
        QString application, section, key, value;
    };
    // A test may fill this directly to preset a value without adding to `saved`.
    QMap<Key, QString> values;
    std::vector<Save> saved;  // every save, in order
    bool failSaves = false;
};

}  // namespace fakes
