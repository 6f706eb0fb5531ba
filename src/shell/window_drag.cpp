/*
 * Works out a dragged window's position as its start plus the cursor's travel: start 100, cursor
 * from 150 to 170, gives 120.
 */
#include "shell/window_drag.h"

namespace shell {

void WindowDrag::press(QPoint globalCursor, QPoint windowTopLeft) {
    if (!Dragging) {
        DragStartCursor = globalCursor;
        DragStart = windowTopLeft;
    }
    Dragging = true;
}

std::optional<QPoint> WindowDrag::move(QPoint globalCursor) {
    if (!Dragging) return std::nullopt;
    DragCursor = globalCursor;
    return DragStart + (DragCursor - DragStartCursor);
}

}  // namespace shell
