#pragma once
// Moving the frameless window by dragging its background or title: the window follows the
// pointer's travel on the screen, so it never jitters as it moves under the pointer.
#include <QPoint>
#include <optional>

namespace shell {

class WindowDrag {
  public:
    // Mouse-down (any button). A press while dragging does not restart the drag.
    void press(QPoint globalCursor, QPoint windowTopLeft);
    // Mouse-move: the window's new top-left edge while dragging.
    std::optional<QPoint> move(QPoint globalCursor);
    void release() { dragging = false; }

    bool dragging = false;
    QPoint startCursor, cursor;
    QPoint startTopLeft;  // the window's left and top edges when the drag began
};

}  // namespace shell
