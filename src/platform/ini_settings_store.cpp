#include "platform/ini_settings_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

// Values are one line each; a backslash and a line break are escaped so any text survives.
QString escape(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

QString unescape(QStringView v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            QChar n = v[++i];
            out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

}  // namespace

QHash<QString, QHash<QString, QString>> parseIni(const QString& text) {
    QHash<QString, QHash<QString, QString>> sections;
    QString current;
    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            inSection = line.endsWith(u']') && line.size() >= 2;
            if (inSection) current = line.mid(1, line.size() - 2).toString();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq <= 0) continue;
        sections[current][line.left(eq).trimmed().toString()] = unescape(line.mid(eq + 1));
    }
    return sections;
}

IniSettingsStore::IniSettingsStore(QString folder) : folder_(std::move(folder)) {}

QString IniSettingsStore::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return base + "/blendwave";
}

QString IniSettingsStore::fileOf(const QString& application) const {
    return folder_ + "/" + application + ".ini";
}

IniSettingsStore::Sections IniSettingsStore::read(const QString& application) const {
    QFile f(fileOf(application));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A file that is not text (binary garbage) decodes with replacement characters and its
    // unreadable lines are passed over by the parser.
    return parseIni(QString::fromUtf8(f.read(1 << 20)));
}

QString IniSettingsStore::get(const QString& application, const QString& section,
                              const QString& key, const QString& def) const {
    const Sections s = read(application);
    auto sec = s.constFind(section);
    if (sec == s.constEnd()) return def;
    auto it = sec->constFind(key);
    return it == sec->constEnd() ? def : *it;
}

void IniSettingsStore::save(const QString& application, const QString& section, const QString& key,
                            const QString& value) {
    if (!QDir().mkpath(folder_)) throw SettingsError("cannot create " + folder_.toStdString());
    // Rewrite the whole file, keeping the order of what was there, through a temporary file
    // that replaces it only when complete.
    QFile in(fileOf(application));
    QStringList order;
    QHash<QString, QStringList> keyOrder;
    Sections s;
    if (in.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(in.read(1 << 20));
        s = parseIni(text);
        QString cur;
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
                cur = line.mid(1, line.size() - 2).toString();
                if (!order.contains(cur)) order << cur;
            } else if (const qsizetype eq = line.indexOf(u'='); eq > 0 && order.contains(cur)) {
                const QString k = line.left(eq).trimmed().toString();
                if (!keyOrder[cur].contains(k)) keyOrder[cur] << k;
            }
        }
        in.close();
    }
    if (!order.contains(section)) order << section;
    if (!keyOrder[section].contains(key)) keyOrder[section] << key;
    s[section][key] = value;

    QString out;
    for (const QString& sec : order) {
        out += "[" + sec + "]\n";
        for (const QString& k : keyOrder[sec]) out += k + "=" + escape(s[sec].value(k)) + "\n";
        out += "\n";
    }
    QSaveFile f(fileOf(application));
    if (!f.open(QIODevice::WriteOnly) || f.write(out.toUtf8()) < 0 || !f.commit())
        throw SettingsError("cannot write " + fileOf(application).toStdString());
}

}  // namespace platform
