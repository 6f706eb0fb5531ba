#pragma once
// Reading back the WAV files the recorder writes, and the known byte stream tests capture.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

namespace recorder_test {

struct Wav {
    bool valid = false;  // every size in the header agrees with the file
    std::uint32_t riffSize = 0, dataSize = 0;
    std::uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0, bytesPerSecond = 0;
    QByteArray data;
};

inline std::uint32_t le32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
inline std::uint16_t le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      (static_cast<unsigned char>(p[1]) << 8));
}

inline Wav parseWav(const QByteArray& f) {
    Wav w;
    if (f.size() < 44) return w;
    const char* p = f.constData();
    w.riffSize = le32(p + 4);
    w.formatTag = le16(p + 20);
    w.channels = le16(p + 22);
    w.rate = le32(p + 24);
    w.bytesPerSecond = le32(p + 28);
    w.blockAlign = le16(p + 32);
    w.bits = le16(p + 34);
    w.dataSize = le32(p + 40);
    w.data = f.mid(44);
    w.valid = std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0 &&
              std::memcmp(p + 12, "fmt ", 4) == 0 && le32(p + 16) == 16 &&
              std::memcmp(p + 36, "data", 4) == 0 &&
              w.riffSize == static_cast<std::uint32_t>(f.size() - 8) &&
              w.dataSize == static_cast<std::uint32_t>(f.size() - 44);
    return w;
}

inline Wav readWav(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parseWav(f.readAll());
}

// Byte k of the sound the tests capture: no two nearby blocks alike, so any byte out of order
// or missing shows.
inline char streamByte(std::int64_t k) {
    return static_cast<char>((k * 2654435761u >> 13) ^ (k >> 7));
}
inline QByteArray stream(std::int64_t from, std::int64_t count) {
    QByteArray b(static_cast<qsizetype>(count), '\0');
    for (std::int64_t i = 0; i < count; ++i) b[static_cast<qsizetype>(i)] = streamByte(from + i);
    return b;
}

}  // namespace recorder_test
