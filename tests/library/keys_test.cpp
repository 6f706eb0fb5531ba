/*
 * Runs a table of key presses through actionForKey, where an empty action means that the key does
 * nothing here.
 */
#include <gtest/gtest.h>

#include "library/keys.h"

using namespace library;

// The Alt letters refuse an added Shift or Ctrl but ignore the keypad flag, while Delete works
// with the modifiers tried here. F1 to F10 count from 0, so F10 gives 9; Shift is accepted there,
// Ctrl and Alt are not.
TEST(ActionForKey, Table) {
    const auto alt = Qt::AltModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        KeyAction action;
    } cases[] = {
        {Qt::Key_U, alt, {KeyCommand::UpdatePlaylist}},
        {Qt::Key_Q, alt, {KeyCommand::QuickAdd}},
        {Qt::Key_A, alt, {KeyCommand::AddToPlaylist}},
        {Qt::Key_I, alt, {KeyCommand::ImportPlaylist}},
        {Qt::Key_C, alt, {KeyCommand::ClearPlaylist}},
        {Qt::Key_C, alt | Qt::KeypadModifier, {KeyCommand::ClearPlaylist}},
        {Qt::Key_U, alt | shift, {}},
        {Qt::Key_U, alt | ctrl, {}},
        {Qt::Key_U, {}, {}},
        {Qt::Key_X, alt, {}},
        {Qt::Key_Delete, {}, {KeyCommand::RemoveSelected}},
        {Qt::Key_Delete, shift | ctrl | alt, {KeyCommand::RemoveSelected}},
        {Qt::Key_Return, {}, {KeyCommand::FocusList}},
        {Qt::Key_Enter, Qt::KeypadModifier, {KeyCommand::FocusList}},
        {Qt::Key_F1, {}, {KeyCommand::FastKey, 0}},
        {Qt::Key_F10, shift, {KeyCommand::FastKey, 9}},
        {Qt::Key_F11, {}, {}},
        {Qt::Key_F4, alt, {}},
        {Qt::Key_F2, ctrl, {}},
        {Qt::Key_Space, {}, {}},
    };
    // The hex format also applies to the modifiers, so both numbers of a failed row print in hex.
    for (const Case& c : cases)
        EXPECT_EQ(actionForKey(c.key, c.mods), c.action)
            << std::hex << c.key << " " << c.mods.toInt();
}
