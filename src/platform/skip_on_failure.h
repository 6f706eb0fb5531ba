#pragma once
// The "a failing step is skipped and the next one runs" idiom of start-up, the main timer's
// tick, Stop and the shutdown: one step, its error swallowed.

namespace platform {

template <class Step>
void skipOnFailure(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace platform
