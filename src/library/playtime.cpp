/*
 * Adds up the playing time of the selected entries, opening them one after another to ask for
 * their duration, and formats the sum as text. The total stays in totalSeconds as well as being
 * returned. The list is hidden during the count, and its current index is put back afterwards.
 */
#include "library/playtime.h"

#include <exception>

#include "library/file_list.h"
#include "platform/rounding.h"

namespace library {

QString formatTotalPlaytime(double seconds) {
    // Beyond any real total; keeps the whole-number arithmetic in range.
    constexpr double kLimit = 1e15;
    // Written as a negation because NaN fails every comparison; a plain test for below zero would
    // let it through.
    if (!(seconds >= 0)) return QStringLiteral("00:00");  // negative or not a number
    const std::int64_t t = platform::roundToInt(seconds < kLimit ? seconds : kLimit);
    // 90061 seconds give 1 day, 1 hour, 1 minute and 1 second, shown as 1:01:01:01.
    const std::int64_t days = t / 86400, hours = t % 86400 / 3600, minutes = t % 3600 / 60,
                       secs = t % 60;
    auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    QString out;
    if (days > 0) out += QString::number(days) + u':';
    // Zero hours still appear after a day count: 86400 gives 1:00:00:00, not 1:00:00.
    if (days > 0 || hours > 0) out += two(hours) + u':';
    out += two(minutes) + u':' + two(secs);
    return out;
}

QString PlaytimeCounter::countPlaytime(FileList& list, const PlayRun& run,
                                       const std::function<void(const QString&)>& showCounting) {
    if (showCounting) showCounting(QStringLiteral("Counting"));
    totalSeconds = 0;
    if (list.playlistMode) list.folder.clear();
    list.visible = false;
    list.savedListIndex = list.listIndex();
    bool complete = true;
    int counted = 0;
    for (int i : list.selectedIndices()) {
        try {
            // Releases the previous probe before the next one is created, so the two do not
            // overlap.
            probe_.reset();
            probe_ = graphs_.create();
            probe_->open(list.pathOf(i));
            totalSeconds += probe_->duration();
        } catch (const std::exception&) {
            // The count stops at the first failure, and the sum so far is still returned.
            complete = false;
            break;
        }
        ++counted;
        // Songs of 200 and 180 seconds with a mixStart of 10 give 190 + 170 = 360; adding the last
        // overlap back makes 370, while a loop stays at 360.
        if (!run.singleMode) totalSeconds -= run.mixStart;
    }
    // The last song of a run plays to its end; an empty selection has no last song.
    if (complete && counted > 0 && !run.singleMode && !run.loopOn) totalSeconds += run.mixStart;
    list.setListIndex(list.savedListIndex);
    list.visible = true;
    return formatTotalPlaytime(totalSeconds);
}

}  // namespace library
