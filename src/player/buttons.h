#pragma once
// The main window's buttons as the player knows them, and an array indexed by one of them.
#include <array>
#include <cassert>
#include <cstddef>

namespace player {

// The transport row, in the skin's order. The first four have a lamp.
enum class TransportButton { Play, PlayNext, Pause, Stop, Refresh, Options };
inline constexpr std::size_t kTransportButtons = 6;
inline constexpr std::size_t kTransportLamps = 4;

// What a transport lamp shows: off, on (Play: a song it started plays; Pause: paused), or
// that its button is held down.
enum class LampState { Off, On, Held };

// The mode row: one lamp each.
enum class ModeButton { Single, AutoNext, Random, Loop };
inline constexpr std::size_t kModeButtons = 4;

// A fixed array whose elements are named by an enum rather than by a number.
template <typename Enum, typename T, std::size_t N>
struct EnumArray {
    std::array<T, N> values{};

    static constexpr std::size_t index(Enum e) { return static_cast<std::size_t>(e); }
    // Whether `e` has an element here (the transport lamps cover only the first buttons).
    static constexpr bool has(Enum e) { return index(e) < N; }
    T& operator[](Enum e) {
        assert(has(e));
        return values[index(e)];
    }
    const T& operator[](Enum e) const {
        assert(has(e));
        return values[index(e)];
    }
    void fill(const T& v) { values.fill(v); }
    auto begin() { return values.begin(); }
    auto end() { return values.end(); }
    auto begin() const { return values.begin(); }
    auto end() const { return values.end(); }
    bool operator==(const EnumArray&) const = default;
};

}  // namespace player
