#pragma once
// The record of steps that failed and were skipped (see skip_on_failure.h): a failure the user
// never hears about still leaves a line a bug report can attach.
//
// Each failure is one line, "step: reason". It always goes to a log file, by default
// $XDG_CACHE_HOME/blendwave/blendwave.log (~/.cache/blendwave/blendwave.log), kept to the last
// few hundred lines; with BLENDWAVE_LOG=1 it goes to standard error as well. A failure that
// repeats the one before is counted, not written again. Safe from any thread but the audio
// callback (it takes a lock and writes a file).
#include <cstddef>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>

namespace platform {

class FailureLog {
  public:
    // Past this size the file is cut to its newer half, in whole lines.
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    // `file` empty: no file, standard error only (when asked for).
    FailureLog(std::string file, bool toStandardError, std::size_t maxBytes = kMaxBytes);
    ~FailureLog();  // writes the count of a repeat still untold
    FailureLog(const FailureLog&) = delete;
    FailureLog& operator=(const FailureLog&) = delete;

    void record(std::string_view step, std::string_view reason) noexcept;

    const std::string& file() const { return file_; }

    // $XDG_CACHE_HOME/blendwave/blendwave.log, or ~/.cache/blendwave/blendwave.log.
    static std::string defaultFile();
    // Whether BLENDWAVE_LOG=1 asks for failures on standard error.
    static bool standardErrorWanted();

  private:
    void write(const std::string& line);
    void tellRepeats();

    std::mutex mutex_;
    const std::string file_;
    const bool toStandardError_;
    const std::size_t maxBytes_;
    std::string last_;         // the last failure written, "step: reason"
    std::size_t repeats_ = 0;  // how often it came again since
};

// The program's log, made from the environment when first used; or the one a test put in place.
FailureLog& failureLog();

void recordFailure(std::string_view step, std::string_view reason) noexcept;
// A step without a name goes by its function and its place in the source.
void recordFailure(const std::source_location& where, std::string_view reason) noexcept;

// The name recordFailure gives a step at `where`: "recorder::RecordingSection::load
// (recorder/recording_section.cpp:59)".
std::string stepName(const std::source_location& where);

// While it lives, failureLog() is `log` (for tests).
class ScopedFailureLog {
  public:
    explicit ScopedFailureLog(FailureLog& log);
    ~ScopedFailureLog();
    ScopedFailureLog(const ScopedFailureLog&) = delete;
    ScopedFailureLog& operator=(const ScopedFailureLog&) = delete;

  private:
    FailureLog* previous_;
};

}  // namespace platform
