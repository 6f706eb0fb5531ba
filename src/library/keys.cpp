/*
 * Turns a key and its modifiers into a command by lookup alone: it keeps no state and carries
 * nothing out, and a key without a meaning gives a default KeyAction.
 */
#include "library/keys.h"

namespace library {

KeyAction actionForKey(int key, Qt::KeyboardModifiers modifiers) {
    // Other modifier bits, such as the keypad's, are dropped so that the exact comparison with Alt
    // still holds.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Alt must be held alone: Alt+Shift+U yields None, while Alt+Delete falls through to the
    // removal below.
    if (held == Qt::AltModifier) {
        switch (key) {
            case Qt::Key_U:
                return {KeyCommand::UpdatePlaylist};
            case Qt::Key_Q:
                return {KeyCommand::QuickAdd};
            case Qt::Key_A:
                return {KeyCommand::AddToPlaylist};
            case Qt::Key_I:
                return {KeyCommand::ImportPlaylist};
            case Qt::Key_C:
                return {KeyCommand::ClearPlaylist};
            default:
                break;
        }
    }
    if (key == Qt::Key_Delete) return {KeyCommand::RemoveSelected};
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return {KeyCommand::FocusList};
    // Alt or Ctrl with a function key belongs to the desktop (Alt+F4 closes the window).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10 &&
        !(held & (Qt::AltModifier | Qt::ControlModifier)))
        return {KeyCommand::FastKey, key - Qt::Key_F1};
    return {};
}

}  // namespace library
