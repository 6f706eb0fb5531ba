#include "platform/ini_settings_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

// Values are one line each; a backslash and a line break are escaped so any text survives, and
// so is white space at either end, which a reader trims from hand-edited lines ("key = value").
QString escape(const QString& v) {
    qsizetype lead = 0, trail = v.size();
    while (lead < v.size() && v[lead].isSpace()) ++lead;
    while (trail > lead && v[trail - 1].isSpace()) --trail;
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        const bool edge = i < lead || i >= trail;
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (edge && c == u' ')
            out += QStringLiteral("\\s");
        else if (edge && c == u'\t')
            out += QStringLiteral("\\t");
        else if (edge && c.isSpace())
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

QString unescape(QStringView v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar n = v[++i];
            if (n == u'u' && i + 4 < v.size()) {
                bool ok = false;
                const ushort code = v.mid(i + 1, 4).toUShort(&ok, 16);
                if (ok) {
                    out += QChar(code);
                    i += 4;
                    continue;
                }
            }
            out += n == u'n'   ? QChar(u'\n')
                   : n == u'r' ? QChar(u'\r')
                   : n == u's' ? QChar(u' ')
                   : n == u't' ? QChar(u'\t')
                               : n;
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
        sections[current][line.left(eq).trimmed().toString()] =
            unescape(line.mid(eq + 1).trimmed());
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
