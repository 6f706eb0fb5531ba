#pragma once
// The project's one error idiom for steps whose failure the user never hears about.
//
// skipOnFailure: "a failing step is skipped and the next one runs", the idiom of start-up, the
// main timer's tick, Stop and the shutdown: one step, its error swallowed.
//
// succeeds: the same, telling the caller whether the step ran to its end. A handler uses it
// where a failure ends the handler silently, or leaves a fallback state behind:
//     if (!platform::succeeds([&] { recorder.start(); })) Visible = false;
//
// A swallowed failure is still recorded (failure_log.h): the step's name and the exception's
// text. A step is named by its caller, skipOnFailure("release deck A", [&] { ... }), or else
// goes by the function and source line it is called from.
#include <exception>
#include <source_location>
#include <string_view>

#include "platform/failure_log.h"

namespace platform {

namespace detail {

template <class Name, class Step>
bool runRecordingFailure(const Name& name, Step& step) noexcept {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        recordFailure(name, e.what());
    } catch (...) {
        recordFailure(name, "unknown exception");
    }
    return false;
}

}  // namespace detail

template <class Step>
bool succeeds(std::string_view name, Step&& step) noexcept {
    return detail::runRecordingFailure(name, step);
}

template <class Step>
bool succeeds(Step&& step, std::source_location where = std::source_location::current()) noexcept {
    return detail::runRecordingFailure(where, step);
}

template <class Step>
void skipOnFailure(std::string_view name, Step&& step) noexcept {
    detail::runRecordingFailure(name, step);
}

template <class Step>
void skipOnFailure(Step&& step,
                   std::source_location where = std::source_location::current()) noexcept {
    detail::runRecordingFailure(where, step);
}

}  // namespace platform
