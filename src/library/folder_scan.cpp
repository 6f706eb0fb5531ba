#include "library/folder_scan.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <future>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "library/file_list.h"
#include "platform/background_thread.h"

namespace library {

namespace {

char16_t fold(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

bool sameLetter(QChar a, QChar b) {
    return a == b || fold(a.unicode()) == fold(b.unicode());
}

// The order of a listing: by the names' case-folded characters, and names that differ only in
// case in plain order, so that the order does not depend on the disk's. Folded as compared,
// not into a key per name first: a key per name was a third of a large folder's listing.
bool listedBefore(const QString& a, const QString& b) {
    const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] == y[i]) continue;
        const char16_t fx = fold(x[i]), fy = fold(y[i]);
        if (fx != fy) return fx < fy;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Closes the folder on every way out.
struct FolderHandle {
    DIR* dir;
    ~FolderHandle() {
        if (dir) closedir(dir);
    }
};

// One wildcard against the whole name; "*" backtracks to its last position only, which is
// enough for a match and keeps the work linear in practice.
bool matchOne(QStringView name, QStringView wild) {
    // "*.mp?", "*wma": one leading star and the rest letters or "?", the form of every stock
    // wildcard, matches the name's end, which is compared alone, without trying the star at
    // every position of the name.
    if (wild.startsWith(u'*') && !wild.sliced(1).contains(u'*')) {
        const QStringView end = wild.sliced(1);
        if (name.size() < end.size()) return false;
        const QStringView tail = name.sliced(name.size() - end.size());
        for (qsizetype i = 0; i < end.size(); ++i)
            if (end[i] != u'?' && !sameLetter(end[i], tail[i])) return false;
        return true;
    }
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
    for (QStringView wild : QStringView(pattern).tokenize(u';', Qt::SkipEmptyParts))
        if (matchOne(name, wild)) return true;
    return false;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

namespace {

QStringList listNow(const QString& folder, const QString& pattern);

// The one listing made ahead, until a listing of its folder and pattern takes it.
struct Ahead {
    std::mutex m;
    QString folder, pattern;
    std::shared_future<QStringList> listing;
};

Ahead& ahead() {
    static Ahead& a = *new Ahead;  // never destroyed: its thread may outlive main
    return a;
}

}  // namespace

void listAudioFilesAhead(const QString& folder, const QString& pattern) {
    Ahead& a = ahead();
    const std::lock_guard lock(a.m);
    a.folder = folder;
    a.pattern = pattern;
    std::packaged_task<QStringList()> task([folder, pattern] { return listNow(folder, pattern); });
    a.listing = task.get_future().share();
    platform::startBackgroundThread("listing", std::move(task)).detach();
}

namespace {

// The listing made ahead of `folder` and `pattern`, if any; `take` leaves none behind.
std::shared_future<QStringList> aheadOf(const QString& folder, const QString& pattern, bool take) {
    Ahead& a = ahead();
    const std::lock_guard lock(a.m);
    if (!a.listing.valid() || a.folder != folder || a.pattern != pattern) return {};
    return take ? std::exchange(a.listing, {}) : a.listing;
}

}  // namespace

QStringList listAudioFiles(const QString& folder, const QString& pattern) {
    const std::shared_future<QStringList> listed = aheadOf(folder, pattern, true);
    return listed.valid() ? listed.get() : listNow(folder, pattern);
}

std::optional<QStringList> listingAhead(const QString& folder, const QString& pattern) {
    const std::shared_future<QStringList> listed = aheadOf(folder, pattern, false);
    if (!listed.valid()) return std::nullopt;
    try {
        return listed.get();
    } catch (const FolderError&) {
        return std::nullopt;
    }
}

namespace {

QStringList listNow(const QString& folder, const QString& pattern) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        throw FolderError("cannot read folder " + folder.toStdString());

    // readdir rather than QDirIterator: the type of most entries comes with the name, where a
    // QFileInfo per entry doubled the cost of a 10,000-file folder.
    FolderHandle h{opendir(QFile::encodeName(folder).constData())};
    if (!h.dir) throw FolderError("cannot read folder " + folder.toStdString());
    QStringList found;
    found.reserve(1024);
    while (const dirent* e = readdir(h.dir)) {
        if (e->d_name[0] == '.') continue;  // hidden files, "." and ".."
        bool isFile = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            isFile = fstatat(dirfd(h.dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!isFile) continue;
        QString name = QFile::decodeName(e->d_name);
        if (!matchesPattern(name, pattern)) continue;
        found << std::move(name);
    }
    std::sort(found.begin(), found.end(), listedBefore);
    return found;
}

}  // namespace

void reselectCurrentFile(FileList& list) {
    for (int i = 0; i < list.count(); ++i) {
        if (list.entry(i) == list.pickedEntry) {
            list.setSelected(i, true);
            return;
        }
    }
    if (list.count() > 0) list.setListIndex(0);
}

void fillListFromFolder(FileList& list) {
    fillListWith(list, listAudioFiles(list.folderOfLister, list.listerPattern));
}

void fillListWith(FileList& list, const QStringList& files) {
    list.visible = false;
    list.setEntries(files);  // also clears both flag arrays
    reselectCurrentFile(list);
    list.clearPlayedFlags();
    list.clearRecentFlags();
    list.visible = true;
}

}  // namespace library
