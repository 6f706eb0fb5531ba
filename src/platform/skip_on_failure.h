#pragma once
// The project's one error idiom for steps whose failure the user never hears about.
//
// skipOnFailure: "a failing step is skipped and the next one runs", the idiom of start-up, the
// main timer's tick, Stop and the shutdown: one step, its error swallowed.
//
// succeeds: the same, telling the caller whether the step ran to its end. A handler uses it
// where a failure ends the handler silently, or leaves a fallback state behind:
//     if (!platform::succeeds([&] { recorder.start(); })) Visible = false;

namespace platform {

template <class Step>
bool succeeds(Step&& step) noexcept {
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

template <class Step>
void skipOnFailure(Step&& step) noexcept {
    succeeds(step);
}

}  // namespace platform
