#pragma once
// A 16-bit PCM WAV file written by a test or benchmark, for fixtures that need known samples.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>

namespace fakes {

// Samples come from `sample(frame, channel)` in [-32768, 32767]. False when it cannot be written.
inline bool writeWav16(const QString& path, int rate, int channels, int frames,
                       const std::function<int(int, int)>& sample) {
    QByteArray data;
    data.reserve(frames * channels * 2);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const auto v = static_cast<std::int16_t>(sample(f, c));
            data.append(static_cast<char>(v & 0xff));
            data.append(static_cast<char>((v >> 8) & 0xff));
        }
    auto le32 = [](QByteArray& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.append(static_cast<char>(v >> (8 * i) & 0xff));
    };
    auto le16 = [](QByteArray& b, std::uint16_t v) {
        b.append(static_cast<char>(v & 0xff));
        b.append(static_cast<char>(v >> 8));
    };
    QByteArray out("RIFF");
    le32(out, 36 + data.size());
    out.append("WAVEfmt ");
    le32(out, 16);
    le16(out, 1);
    le16(out, channels);
    le32(out, rate);
    le32(out, rate * channels * 2);
    le16(out, channels * 2);
    le16(out, 16);
    out.append("data");
    le32(out, data.size());
    out.append(data);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

}  // namespace fakes
