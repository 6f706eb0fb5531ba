/*
 * Turns a press into a move by the window system or, failing that, into a drag by hand.
 */
#include "shell/window_drag.h"

namespace shell {

void WindowDrag::press(QPoint globalCursor, QPoint windowTopLeft,
                       const std::function<bool()>& askWindowSystem) {
    if (dragging) return;
    if (askWindowSystem && askWindowSystem()) {
        ++systemMoves;
        return;
    }
    if (!byHand) return;
    startCursor = globalCursor;
    startTopLeft = windowTopLeft;
    dragging = true;
}

std::optional<QPoint> WindowDrag::move(QPoint globalCursor) {
    if (!dragging) return std::nullopt;
    cursor = globalCursor;
    // Counts from the press, so errors do not add up: window at 40, pointer from 100 to 130, gives
    // 70.
    return startTopLeft + (cursor - startCursor);
}

}  // namespace shell
