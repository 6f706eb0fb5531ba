// Library operations on lists of 10,000 entries: each should stay well under 20 ms.
// Prints the command that made the figures, then Google Benchmark's table.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <cstdio>

#include "library/file_list.h"
#include "library/file_list_model.h"
#include "library/folder_scan.h"
#include "library/marked_files.h"
#include "library/playlist_actions.h"
#include "library/selection_functions.h"
#include "library/selection_sync.h"
#include "platform/dialogs.h"
#include "platform/virtual_timers.h"
#include "tests/fakes/fake_settings_store.h"

using namespace library;

namespace {

// Times four library jobs on made-up lists: filling from a folder (bare and with the view objects
// attached), importing a playlist, selecting the unplayed entries and removing half of a list.
// Each benchmark builds its own FileList and fixtures before the timed loop and reuses them in
// every iteration, so anything an iteration changes is set again inside the loop. After the loop,
// all but the view and selection benchmarks check the resulting count, so a quick but wrong result
// is reported as an error.
constexpr int kEntries = 10000;

// No dialog is expected in these runs; any that opens counts as a failure.
struct NoDialogs : platform::Dialogs {
    void message(const QString&, const QString&, platform::MessageIcon) override { ++shown; }
    // The comma counts the call first and then answers no.
    bool askYesNo(const QString&, const QString&, bool) override { return ++shown, false; }
    std::optional<QString> openFile(const QString&, const QString&, const QString&,
                                    const QString&) override {
        return ++shown, std::nullopt;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&,
                                    const QString&) override {
        return ++shown, std::nullopt;
    }
    // Adds up over all iterations of a benchmark; BM_ImportPlaylist fails if it is not 0 at the
    // end.
    int shown = 0;
};

// Track numbers run downwards from n, padded to five digits, so every name is unique and the list
// is not in name order. With n = 10000, i = 0 gives "Artist 0 - Track 10000.mp3" and i = 98 gives
// "Artist 1 - Track 09902.mp3".
QStringList names(int n) {
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("Artist %1 - Track %2.mp3")
                   .arg(i % 97)
                   .arg(n - i, 5, 10, QChar(u'0'));
    return out;
}

// A folder of 10,000 audio files and 500 others, made once.
const QTemporaryDir& musicFolder() {
    // Static, so both folder benchmarks share one folder and the cost of making it falls outside
    // their timed loops. The directory is removed when the program exits.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        // Opening for writing creates the file, and the temporary QFile closes it at once. The
        // files stay empty, so a scan has only their names to go by.
        for (const QString& n : names(kEntries)) QFile(dir.filePath(n)).open(QIODevice::WriteOnly);
        // These must not reach the list: with them the count would be 10500 and the check in
        // BM_FolderScanAndFill would fail.
        for (int i = 0; i < 500; ++i)
            QFile(dir.filePath(QStringLiteral("cover %1.jpg").arg(i))).open(QIODevice::WriteOnly);
        made = true;
    }
    return dir;
}

void BM_FolderScanAndFill(benchmark::State& state) {
    FileList list;
    list.folderOfLister = musicFolder().path();
    list.pickedEntry = QStringLiteral("Artist 5 - Track 05000.mp3");
    for (auto _ : state) {
        fillListFromFolder(list);
        benchmark::DoNotOptimize(list.count());
    }
    // The same list is filled again in every iteration, so this also fails if a fill adds to the
    // old entries instead of replacing them.
    if (list.count() != kEntries) state.SkipWithError("wrong count");
}
BENCHMARK(BM_FolderScanAndFill)->Unit(benchmark::kMillisecond);

// The same with a list model and a selection model kept in step, as the main window has them.
void BM_FolderScanAndFill_WithView(benchmark::State& state) {
    FileList list;
    // Each object here is built on the ones above it, so the order matters; they are destroyed in
    // reverse, sync first and list last.
    FileListModel model(list);
    QItemSelectionModel selection(&model);
    SelectionSync sync(list, selection);
    list.folderOfLister = musicFolder().path();
    list.pickedEntry = QStringLiteral("Artist 5 - Track 05000.mp3");
    for (auto _ : state) {
        fillListFromFolder(list);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_FolderScanAndFill_WithView)->Unit(benchmark::kMillisecond);

void BM_ImportPlaylist(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.m3u"));
    {
        // The inner block closes the file, which flushes it, before the first import reads it.
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("#EXTM3U\r\n");
        for (const QString& n : names(kEntries)) f.write(("  /music/" + n + "\r\n").toUtf8());
    }
    FileList list;
    NoDialogs dialogs;
    fakes::FakeSettingsStore store;
    PlaylistDialogState fileDialog;
    PlaylistContext ctx{list, dialogs, store, fileDialog};
    for (auto _ : state) {
        // Both fields are set before every call, so each iteration starts from the same state
        // whatever the previous import left behind.
        list.playlistMode = false;  // folder mode with a stored playlist: no dialog
        list.importedPlaylist = file;
        openPlaylist(ctx);
        benchmark::DoNotOptimize(list.count());
    }
    if (list.count() != kEntries || dialogs.shown != 0) state.SkipWithError("import failed");
}
BENCHMARK(BM_ImportPlaylist)->Unit(benchmark::kMillisecond);

void BM_SelectUnplayed(benchmark::State& state) {
    FileList list;
    list.setEntries(names(kEntries));
    // Marks 0, 3, 6 up to 9999 as played: 3334 entries, leaving 6666 to select.
    for (int i = 0; i < kEntries; i += 3) list.setPlayed(i, true);
    platform::VirtualTime time;  // the 0.1 s pause passes at once
    for (auto _ : state) {
        selectUnplayed(list, time);
        // The pause is in seconds and the clock takes milliseconds, so 0.1 becomes 100. Virtual
        // time moves only when advanced, so this belongs inside the timed loop.
        time.advance(kSelectionPause * 1000.0);
        benchmark::DoNotOptimize(list.selectedCount());
    }
}
BENCHMARK(BM_SelectUnplayed)->Unit(benchmark::kMillisecond);

// Removing every other entry; the argument is the list's length, to show the cost is linear.
void BM_RemoveHalfSelected(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const QStringList texts = names(n);
    std::vector<bool> every2nd(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i += 2) every2nd[static_cast<std::size_t>(i)] = true;
    FileList list;
    NoDialogs dialogs;
    fakes::FakeSettingsStore store;
    MarkedFiles marked;
    RemoveContext ctx{list, dialogs, store, marked};
    for (auto _ : state) {
        // A removal leaves only half the list, so it is refilled and reselected each time, with
        // the clock stopped to keep that out of the figure.
        state.PauseTiming();
        list.setEntries(texts);
        list.setSelection(every2nd);
        state.ResumeTiming();
        removeSelectedEntries(ctx);
        benchmark::DoNotOptimize(list.count());
    }
    // The even indexes go, so 10000 entries leave 5000. The lengths used are all even, which makes
    // n / 2 exact.
    if (list.count() != n / 2) state.SkipWithError("wrong count");
    // Gives Complexity() the length that belongs to this timing; it fits a growth curve over the
    // three lengths.
    state.SetComplexityN(n);
}
BENCHMARK(BM_RemoveHalfSelected)
    ->Arg(kEntries)
    ->Arg(2 * kEntries)
    ->Arg(4 * kEntries)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("command:");
    // Printed before Initialize, which takes the benchmark flags it knows out of argv.
    for (int i = 0; i < argc; ++i) std::printf(" %s", argv[i]);
    std::printf("\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
