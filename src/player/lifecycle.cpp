// What start-up, the settings dialog, the other windows and the close change in the player.
#include "player/player.h"

namespace player {

void Player::restoreDisplayDefaults() {
    // Holds until startCurrentDeck sets the base volume again for the song it starts.
    BaseVolume = -500;
    positionSlider.min = 1;
}

void Player::setMix(float start, float length) {
    // A start prepared ahead was planned with the old mix point, so it is dropped before the
    // values change.
    cancelPreparedStart();
    MixLength = length;
    FadeLength = MixLength;
    MixStart = start;
}

void Player::setMixStart(float seconds) {
    cancelPreparedStart();
    MixStart = seconds;
}

void Player::setMixLength(float seconds) {
    // FadeLength is left alone, so a ramp under way in fadeStep keeps its slope; resetDeck copies
    // the new length later.
    MixLength = seconds;
}

void Player::setShowElapsed(bool on) {
    ShowElapsed = on;
}

void Player::setRecentAfterCount(std::int16_t count) {
    RecentAfterCount = count;
}

void Player::setRecentMaxAgeDays(std::int16_t days) {
    RecentMaxAgeDays = days;
}

void Player::restoreMode(const QString& text) {
    if (const auto mode = playModeNamed(text)) {
        selectMode(*mode);
        return;
    }
    // Mode stays as it was; the text is kept so that storedModeText hands it back unchanged and
    // playsToTheEnd can read it as a number.
    UnnamedModeText = text;
}

QString Player::storedModeText() const {
    return UnnamedModeText ? *UnnamedModeText : storedText(Mode);
}

void Player::clearAdvanceRequests() {
    SuppressAdvance = false;
    NextRequested = false;
}

void Player::requestNextSong() {
    // Set before the start, because playSelected raises SuppressAdvance when it finds this flag
    // down.
    NextRequested = true;
    startNextSong();
}

void Player::disableTransportForShutdown() {
    buttonEnabled.fill(false);
    transportClosed = true;
}

void Player::fadeOutCurrent() {
    fadeOutDeck(CurrentDeckIsA);
}

void Player::fadeOutDeck(bool deckA) {
    cancelPreparedStart();
    (deckA ? A : B).Fading = true;
}

// Unlike resetDeck, this leaves the deck without a graph, so nothing that plays or fades it may
// run afterwards. A second call finds the graph null and skips the stop.
void Player::releaseDeck(Deck& d) {
    cancelPreparedStart();
    if (d.graph) d.graph->stop();
    d.graph.reset();
}

void Player::releaseDeckA() {
    releaseDeck(A);
}

void Player::releaseDeckB() {
    releaseDeck(B);
}

void Player::clearLoudSeen() {
    LoudSeen = false;
}

}  // namespace player
