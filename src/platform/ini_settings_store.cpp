#include "platform/ini_settings_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/failure_log.h"
#include "platform/regular_file.h"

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

// Reads an INI text line by line as parseIni does, telling for each line what it is. Lines
// are taken as bytes, so a rewrite can give back every line it does not change byte for byte.
class IniScanner {
  public:
    enum class Kind { Other, Header, Key };
    struct Line {
        qsizetype begin = 0, end = 0;  // the line's bytes, without its "\n"
        Kind kind = Kind::Other;
        QString key;        // for Key
        QStringView value;  // for Key: the raw text after "=", trimmed; valid until next()
    };

    explicit IniScanner(const QByteArray& bytes) : bytes_(bytes) {}

    // The next line, or false at the end of the text.
    bool next(Line& out) {
        if (pos_ >= bytes_.size()) return false;
        const qsizetype nl = bytes_.indexOf('\n', pos_);
        out.begin = pos_;
        out.end = nl < 0 ? bytes_.size() : nl;
        pos_ = out.end + 1;
        out.kind = Kind::Other;
        out.key.clear();
        out.value = {};
        text_ = QString::fromUtf8(QByteArrayView(bytes_).sliced(out.begin, out.end - out.begin));
        const QStringView line = QStringView(text_).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) return true;
        if (line.startsWith(u'[')) {
            inSection_ = line.endsWith(u']') && line.size() >= 2;
            if (inSection_) section_ = line.mid(1, line.size() - 2).toString();
            if (inSection_) out.kind = Kind::Header;
            return true;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection_ || eq <= 0) return true;
        out.kind = Kind::Key;
        out.key = line.left(eq).trimmed().toString();
        out.value = line.mid(eq + 1).trimmed();
        return true;
    }

    // The section the last line read belongs to (for Header: the one it opens).
    const QString& section() const { return section_; }

  private:
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
    QString text_;
    QString section_;
    bool inSection_ = false;
};

// The whole file, or nothing when there is none or it is not a regular file. A file that is
// there but cannot be read reads as empty too, and is recorded as a failure.
QByteArray readFile(const QString& path) {
    QFile f;
    errno = 0;
    if (!openRegularFile(f, path)) {
        const int error = errno;
        if (existsButIsNotRegular(path))
            recordFailure("read settings", "not a regular file: " + path.toStdString());
        else if (error != 0 && error != ENOENT)
            recordFailure("read settings",
                          "cannot open " + path.toStdString() + ": " + std::strerror(error));
        return {};
    }
    return f.readAll();
}

}  // namespace

QHash<QString, QHash<QString, QString>> parseIni(const QString& text) {
    QHash<QString, QHash<QString, QString>> sections;
    const QByteArray bytes = text.toUtf8();
    IniScanner scan(bytes);
    IniScanner::Line line;
    while (scan.next(line))
        if (line.kind == IniScanner::Kind::Key)
            sections[scan.section()][line.key] = unescape(line.value);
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

QString IniSettingsStore::get(const QString& application, const QString& section,
                              const QString& key, const QString& def) const {
    // A file that is not text (binary garbage) decodes with replacement characters and its
    // unreadable lines are passed over. The last line of a key counts, as in parseIni.
    const QByteArray bytes = readFile(fileOf(application));
    IniScanner scan(bytes);
    IniScanner::Line line;
    std::optional<QString> found;
    while (scan.next(line))
        if (line.kind == IniScanner::Kind::Key && line.key == key && scan.section() == section)
            found = unescape(line.value);
    return found.value_or(def);
}

void IniSettingsStore::save(const QString& application, const QString& section, const QString& key,
                            const QString& value) {
    if (!QDir().mkpath(folder_)) throw SettingsError("cannot create " + folder_.toStdString());
    const QString path = fileOf(application);
    // A FIFO or a device in the file's place is not read, and not replaced either.
    if (existsButIsNotRegular(path))
        throw SettingsError("not a regular file: " + path.toStdString());

    // Only the key's own line changes: the rest of the file, whatever its size and whatever it
    // holds (other sections, comments, lines this store cannot read), is written back as it was.
    const QByteArray in = readFile(path);
    IniScanner scan(in);
    IniScanner::Line line;
    std::optional<IniScanner::Line> keyLine, sectionEnd;
    bool crlf = false, first = true;
    while (scan.next(line)) {
        if (first) crlf = line.end > line.begin && in[line.end - 1] == '\r';
        first = false;
        if (line.kind == IniScanner::Kind::Other || scan.section() != section) continue;
        sectionEnd = line;
        if (line.kind == IniScanner::Kind::Key && line.key == key) keyLine = line;
    }
    const QByteArray eol = crlf ? "\r\n" : "\n";
    const QByteArray entry = (key + "=" + escape(value)).toUtf8();

    const auto endsInCr = [&](const IniScanner::Line& l) {
        return l.end > l.begin && in[l.end - 1] == '\r';
    };
    QByteArray out;
    out.reserve(in.size() + entry.size() + section.size() + 8);
    if (keyLine) {
        out += QByteArrayView(in).first(keyLine->begin);
        out += entry;
        out += QByteArrayView(in).sliced(keyLine->end - (endsInCr(*keyLine) ? 1 : 0));
    } else if (sectionEnd) {
        // After the section's last key, in that line's own line ending.
        out += QByteArrayView(in).first(sectionEnd->end);
        out += sectionEnd->end < in.size() ? "\n" : eol.constData();
        out += entry;
        if (endsInCr(*sectionEnd)) out += '\r';
        out += QByteArrayView(in).sliced(sectionEnd->end);
    } else {
        // A new section at the end, after a blank line.
        out = in;
        if (!out.isEmpty() && !out.endsWith('\n')) out += eol;
        if (!out.isEmpty() && !out.endsWith(eol + eol)) out += eol;
        out += "[" + section.toUtf8() + "]" + eol + entry + eol + eol;
    }

    // Through a temporary file that replaces the old one only when complete.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw SettingsError("cannot write " + path.toStdString());
}

}  // namespace platform
