#pragma once
// Moving the frameless window by dragging its background or title. The window system moves it
// where it can (Wayland, where a client cannot place its windows, and X11 with a window
// manager); elsewhere (X11 without one) the window follows the pointer's travel on the screen,
// so it never jitters as it moves under the pointer.
#include <QPoint>
#include <functional>
#include <optional>

class QWindow;

namespace shell {

class WindowDrag {
  public:
    // Mouse-down (any button). A press while dragging does not restart the drag. The window
    // system is asked to take the move first (`askWindowSystem`); when it does, nothing follows
    // by hand.
    void press(QPoint globalCursor, QPoint windowTopLeft,
               const std::function<bool()>& askWindowSystem = {});
    // Mouse-move: the window's new top-left edge while dragging by hand.
    std::optional<QPoint> move(QPoint globalCursor);
    void release() { dragging = false; }

    // The request to the window system, QWindow::startSystemMove() when empty: whether it took
    // the move.
    std::function<bool(QWindow&)> systemMove;
    // Whether a move the window system does not take follows the pointer by hand (not where
    // the window system places every window, as on Wayland).
    bool byHand = true;
    bool dragging = false;
    int systemMoves = 0;  // moves the window system took
    QPoint startCursor, cursor;
    QPoint startTopLeft;  // the window's left and top edges when the drag began
};

}  // namespace shell
