#include "shell/window_drag.h"

namespace shell {

void WindowDrag::press(QPoint globalCursor, QPoint windowTopLeft) {
    if (!dragging) {
        startCursor = globalCursor;
        startTopLeft = windowTopLeft;
    }
    dragging = true;
}

std::optional<QPoint> WindowDrag::move(QPoint globalCursor) {
    if (!dragging) return std::nullopt;
    cursor = globalCursor;
    return startTopLeft + (cursor - startCursor);
}

}  // namespace shell
