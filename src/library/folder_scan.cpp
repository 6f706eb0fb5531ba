#include "library/folder_scan.h"

#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

#include "library/file_list.h"

namespace library {

namespace {

bool sameLetter(QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); }

// One wildcard against the whole name; "*" backtracks to its last position only, which is
// enough for a match and keeps the work linear in practice.
bool matchOne(QStringView name, QStringView wild) {
    qsizetype n = 0, w = 0, starW = -1, starN = 0;
    while (n < name.size()) {
        if (w < wild.size() && wild[w] == u'*') {
            starW = w++;
            starN = n;
        } else if (w < wild.size() && (wild[w] == u'?' || sameLetter(wild[w], name[n]))) {
            ++w;
            ++n;
        } else if (starW >= 0) {
            w = starW + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (w < wild.size() && wild[w] == u'*') ++w;
    return w == wild.size();
}

}  // namespace

bool matchesPattern(const QString& name, const QString& pattern) {
    for (QStringView wild : QStringView(pattern).split(u';'))
        if (!wild.isEmpty() && matchOne(name, wild)) return true;
    return false;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QStringList listAudioFiles(const QString& folder) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        throw FolderError("cannot read folder " + folder.toStdString());

    // Sorted by a folded key so the comparison is a plain one; ties fall back to the name so
    // the order does not depend on the order on disk.
    std::vector<std::pair<QString, QString>> found;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        QString name = it.fileName();
        if (matchesPattern(name)) {
            QString key = name.toCaseFolded();
            found.emplace_back(std::move(key), std::move(name));
        }
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    out.reserve(static_cast<qsizetype>(found.size()));
    for (auto& f : found) out << std::move(f.second);
    return out;
}

void ReselectCurrentFile(FileList& list) {
    list.ListCount = static_cast<float>(list.count());
    for (int i = 0; i < list.count(); ++i) {
        if (list.entry(i) == list.Text1) {
            list.setSelected(i, true);
            return;
        }
    }
    if (list.count() > 0) list.setListIndex(0);
}

void FillListFromFolder(FileList& list) { fillListWith(list, listAudioFiles(list.folderOfLister)); }

void fillListWith(FileList& list, const QStringList& files) {
    list.visible = false;
    list.setEntries(files);  // also clears both flag arrays
    list.ListCount = static_cast<float>(list.count());
    ReselectCurrentFile(list);
    list.ClearPlayedFlags();
    list.ClearRecentFlags();
    list.visible = true;
}

}  // namespace library
