#pragma once
// An MPEG audio file whose ID3v2.3 tag holds one picture frame of any bytes and any size, for
// the tag reader's bounds: a 50 MB cover, a "cover" that is no image.
#include <QByteArray>
#include <cstdint>

namespace fakes {

inline QByteArray bigEndian32(std::uint32_t v, int bitsPerByte = 8) {
    QByteArray b(4, '\0');
    const std::uint32_t mask = (1u << bitsPerByte) - 1;
    for (int i = 3; i >= 0; --i, v >>= bitsPerByte) b[i] = static_cast<char>(v & mask);
    return b;
}

// The tag, the picture as the front cover, then `frames` silent MPEG-1 layer III frames.
inline QByteArray mp3WithPicture(const QByteArray& picture, int frames = 8) {
    QByteArray body;
    body += '\0';  // Latin-1 texts
    body += QByteArray("image/jpeg", 11);
    body += '\x03';  // the front cover
    body += '\0';    // no description
    body += picture;
    QByteArray frame =
        "APIC" + bigEndian32(static_cast<std::uint32_t>(body.size())) + QByteArray(2, '\0') + body;
    QByteArray tag = "ID3" + QByteArray("\x03\x00\x00", 3) +
                     bigEndian32(static_cast<std::uint32_t>(frame.size()), 7) + frame;
    // 128 kbit/s at 44.1 kHz: 417 bytes a frame.
    const QByteArray mpegFrame = QByteArray("\xFF\xFB\x90\x44", 4) + QByteArray(413, '\0');
    for (int i = 0; i < frames; ++i) tag += mpegFrame;
    return tag;
}

}  // namespace fakes
