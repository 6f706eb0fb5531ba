#pragma once
// For tests that need the player in a state no operation of it leads to quickly (a loud passage
// already seen, a stale recent-file scan, a change made by the tick itself): write access to
// its state. Production code reads the state through Player::state() only.
#include "player/player.h"

namespace player {

class PlayerTestAccess {
  public:
    static PlayerState& state(Player& p) { return p; }
};

}  // namespace player
