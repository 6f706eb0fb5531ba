// The recording section's view of the main window's player.
#include "player/player.h"
#include "recorder/recording_section.h"

namespace recorder {

PlayerHooks hooksFor(player::Player& p) {
    PlayerHooks h;
    h.currentDeckIsA = [&p] { return p.state().CurrentDeckIsA; };
    h.startFading = [&p](bool deckA) { p.fadeOutDeck(deckA); };
    h.mixLength = [&p] { return static_cast<double>(p.state().MixLength); };
    h.clearLoudSeen = [&p] { p.clearLoudSeen(); };
    h.startPlayback = [&p] { p.play(); };
    h.stopPlayback = [&p] { p.stop(); };
    return h;
}

}  // namespace recorder
