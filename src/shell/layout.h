#pragma once
// Where every control of the main window sits, in twips (15 twips per pixel at the design
// resolution), and the fonts and colours it is drawn with. Qt's high-DPI scaling turns the
// pixels into device pixels on larger screens.
#include <QColor>
#include <QFont>
#include <QRect>
#include <array>

#include "platform/rgb.h"

namespace shell::layout {

inline constexpr int kTwipsPerPixel = 15;

// A rectangle given as left, top, width, height in twips.
struct Twips {
    int left, top, width, height;
};
QRect toPixels(Twips t);

inline constexpr int kClientWidth = 8610 / kTwipsPerPixel;   // 574
inline constexpr int kClientHeight = 6675 / kTwipsPerPixel;  // 445
inline constexpr int kSkinWidth = 573, kSkinHeight = 445;

inline constexpr Twips kCaption{180, 0, 1875, 225};        // the program's title, a drag handle
inline constexpr Twips kCloseButton{8250, -30, 165, 255};  // "X"
inline constexpr Twips kHideButton{8070, -90, 165, 255};   // "_"
inline constexpr Twips kVolumeBox{210, 240, 975, 390};     // the volume selector
inline constexpr Twips kSongTitle{1320, 300, 5415, 255};
inline constexpr Twips kSelectCount{6570, 270, 495, 135};
inline constexpr Twips kListCount{6600, 390, 465, 135};
inline constexpr Twips kTimeDisplay{7170, 150, 1215, 465};
inline constexpr Twips kSelectedPlaytime{7410, 1110, 1125, 255};
inline constexpr Twips kPositionSlider{240, 660, 8175, 135};
inline constexpr Twips kFolderTree{210, 600, 3255, 3060};  // shown over the list on demand
inline constexpr Twips kSongList{210, 1410, 8175, 5070};

// Transport hit areas: play, play next, pause, stop, refresh, options.
inline constexpr std::array<Twips, 6> kTransportButtons{{{240, 870, 735, 195},
                                                         {1050, 870, 735, 195},
                                                         {1860, 870, 735, 195},
                                                         {2700, 900, 735, 195},
                                                         {6000, 900, 765, 195},
                                                         {6810, 840, 705, 195}}};
// Lamps above the first four transport areas.
inline constexpr std::array<Twips, 4> kTransportLamps{
    {{210, 810, 795, 45}, {1020, 810, 795, 45}, {1830, 810, 795, 45}, {2640, 810, 795, 45}}};
// Mode hit areas: single, auto next, random, loop.
inline constexpr std::array<Twips, 4> kModeButtons{
    {{3450, 840, 795, 255}, {4350, 840, 765, 225}, {5220, 840, 705, 255}, {7650, 900, 705, 255}}};
inline constexpr std::array<Twips, 4> kModeLamps{
    {{3480, 810, 795, 75}, {4320, 810, 795, 75}, {5160, 810, 795, 75}, {7590, 810, 795, 75}}};

// Nearest installed faces for the design's fonts.
QFont arial(double points, bool bold = false);
QFont msSansSerif(double points);
QFont smallFonts(double points);

QColor toQColor(platform::Rgb c);

inline constexpr platform::Rgb kTitleText{255, 255, 255};
inline constexpr platform::Rgb kLabelText{224, 224, 224};
inline constexpr platform::Rgb kListText{192, 192, 192};
inline constexpr platform::Rgb kListBack{0, 0, 0};
inline constexpr platform::Rgb kDriveBack{64, 64, 64};

}  // namespace shell::layout
