/*
 * Appends failures, one per line, to a size-limited log file and, when asked, to standard error. A
 * reported step and reason are flattened into a single line, compared under a mutex with the last
 * one written, and either counted as a repeat or stamped with time and process id and appended.
 * Failures inside the logging itself are swallowed, since callers report from paths that must
 * carry on. Reports made through the free functions go to one program-wide log unless a scoped
 * object has put another in its place.
 */
#include "platform/failure_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// Not owned: a log installed here must outlive its installation. Null means the program's own log
// is used.
std::atomic<FailureLog*> installed{nullptr};

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// "2027-01-03 10:41:07.250", local time.
std::string now() {
    const auto t = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms.count()));
    return text;
}

// One line, whatever the reason holds.
std::string oneLine(std::string_view step, std::string_view reason) {
    std::string line;
    line.reserve(step.size() + reason.size() + 2);
    line.append(step).append(": ").append(reason.empty() ? "no reason given" : reason);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// One write on an O_APPEND descriptor puts the whole line at the file's current end, even when
// several processes share the log.
void appendTo(const std::string& file, const std::string& line, std::size_t maxBytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return;
    const std::string text = line + '\n';
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    struct stat st {};
    // Only a regular file is cut down; a device or pipe at this path must not be replaced by the
    // rename below.
    const bool tooLong = written && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         static_cast<std::size_t>(st.st_size) > maxBytes;
    ::close(fd);
    if (!tooLong) return;

    // The newer half, from the start of a line, through a file that replaces the old one.
    std::ifstream in(file, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::size_t from = all.size() > maxBytes / 2 ? all.size() - maxBytes / 2 : 0;
    // The search starts one byte early so that a line beginning exactly at the cut is kept. With
    // maxBytes 100 and 120 bytes in the file, the cut is at 70: a newline at 69 keeps all 50
    // bytes, otherwise the rest of the split line is dropped.
    from = all.find('\n', from == 0 ? 0 : from - 1);
    const std::string kept = from == std::string::npos ? std::string() : all.substr(from + 1);
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kept;
        if (!out) return;
    }
    std::filesystem::rename(temporary, file, ignored);
}

}  // namespace

FailureLog::FailureLog(std::string file, bool toStandardError, std::size_t maxBytes)
    : file_(std::move(file)), toStandardError_(toStandardError), maxBytes_(maxBytes) {}

FailureLog::~FailureLog() {
    std::lock_guard lock(mutex_);
    tellRepeats();
}

std::string FailureLog::defaultFile() {
    std::string base = environment("XDG_CACHE_HOME");
    if (base.empty() || base.front() != '/') base = environment("HOME") + "/.cache";
    return base + "/blendwave/blendwave.log";
}

bool FailureLog::standardErrorWanted() {
    return environment("BLENDWAVE_LOG") == "1";
}

void FailureLog::record(std::string_view step, std::string_view reason) noexcept {
    try {
        std::string line = oneLine(step, reason);
        std::lock_guard lock(mutex_);
        // The line carries no time or process id yet, so equal failures compare equal.
        if (line == last_) {
            ++repeats_;
            return;
        }
        // The count must go out before the new line, because its text refers to "the failure
        // above". Five equal failures followed by another give the line once, then "repeated 4
        // more times", then the new one.
        tellRepeats();
        write(line);
        last_ = std::move(line);
    } catch (...) {
        // Out of memory while telling a failure: the step is skipped all the same.
    }
}

// Call with mutex_ held.
void FailureLog::tellRepeats() {
    if (repeats_ == 0) return;
    write("(the failure above repeated " + std::to_string(repeats_) + " more times)");
    repeats_ = 0;
}

void FailureLog::write(const std::string& line) {
    if (toStandardError_) std::fprintf(stderr, "blendwave: %s\n", line.c_str());
    if (!file_.empty())
        appendTo(file_, now() + " [" + std::to_string(::getpid()) + "] " + line, maxBytes_);
}

FailureLog& failureLog() {
    static FailureLog program(FailureLog::defaultFile(), FailureLog::standardErrorWanted());
    FailureLog* test = installed.load();
    return test ? *test : program;
}

void recordFailure(std::string_view step, std::string_view reason) noexcept {
    failureLog().record(step, reason);
}

void recordFailure(const std::source_location& where, std::string_view reason) noexcept {
    try {
        failureLog().record(stepName(where), reason);
    } catch (...) {
    }
}

std::string stepName(const std::source_location& where) {
    // "void recorder::RecordingSection::load()" -> "recorder::RecordingSection::load".
    std::string_view function = where.function_name();
    function = function.substr(0, function.find('('));
    if (const auto space = function.rfind(' '); space != std::string_view::npos)
        function.remove_prefix(space + 1);
    // The path below src/, or the file's own name.
    std::string_view file = where.file_name();
    // The last "/src/" counts: "/work/src/platform/clock.cpp" becomes "platform/clock.cpp".
    if (const auto src = file.rfind("/src/"); src != std::string_view::npos)
        file.remove_prefix(src + 5);
    else if (const auto slash = file.rfind('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    std::string name(function);
    name.append(" (").append(file).append(":").append(std::to_string(where.line())).append(")");
    return name;
}

// Keeping the previous pointer lets scopes nest, provided they end in reverse order.
ScopedFailureLog::ScopedFailureLog(FailureLog& log) : previous_(installed.exchange(&log)) {}

ScopedFailureLog::~ScopedFailureLog() {
    installed.store(previous_);
}

}  // namespace platform
