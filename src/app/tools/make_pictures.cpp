// The README's pictures from the real program: a folder of songs, a playlist, the program
// started on the offscreen platform with a settings folder of its own,
// pictures of every window after a few seconds of play, then its ordinary close.
// Usage: make_pictures OUTPUT_FOLDER   (scripts/make-pictures runs it)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "app/application.h"
#include "platform/ini_settings_store.h"
#include "platform/settings_table.h"

namespace {

// A quiet tone of `seconds`, as a 16-bit mono WAV file.
bool writeSong(const QString& path, double seconds) {
    const int rate = 8000;
    const auto frames = static_cast<quint32>(rate * seconds);
    QByteArray data;
    data.reserve(static_cast<qsizetype>(frames) * 2);
    for (quint32 i = 0; i < frames; ++i) {
        const auto v = static_cast<qint16>(600 * std::sin(i * 0.2));
        data.append(static_cast<char>(v & 0xff)).append(static_cast<char>((v >> 8) & 0xff));
    }
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xff));
        return b;
    };
    QByteArray wav = "RIFF" + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                     le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
                     le(data.size(), 4) + data;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir home;
    const QString music = home.path() + "/Music";
    QDir().mkpath(music);
    QDir().mkpath(home.path() + "/config/blendwave");
    const char* titles[] = {"Aurora Lane - Morning Drive", "Basement Tapes - Loop 17",
                            "City Lights - Night Bus",     "Dune Radio - Sand and Static",
                            "Echo Park - Slow Return",     "Foxglove - Paper Boats",
                            "Glass Harbour - Tides",       "Hollow Pines - Evening"};
    QByteArray playlist;
    for (const char* t : titles) {
        const QString path = music + "/" + t + ".wav";
        if (!writeSong(path, 200)) return 1;
        playlist += QByteArray(t) + ".wav\n";  // beside the playlist, as the editor shows it
    }
    QFile m3u(music + "/Evening.m3u");
    if (!m3u.open(QIODevice::WriteOnly) || m3u.write(playlist) != playlist.size()) return 1;
    m3u.close();
    platform::IniSettingsStore store(home.path() + "/config/blendwave");
    try {
        namespace settings = platform::settings;
        settings::write(store, settings::kTimeColour, 2.0);
        settings::write(store, settings::kMixStart, 10.0);
        settings::write(store, settings::kMixLength, 5.0);
    } catch (const platform::SettingsError&) {
        return 1;
    }

    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // On the test sound server when there is one (scripts/make-pictures starts it), else silent.
    if (qEnvironmentVariableIsEmpty("BLENDWAVE_TEST_SOUND_SERVER"))
        qputenv("BLENDWAVE_AUDIO", "null");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDir::setCurrent(music);

    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    app::Application program(music + "/City Lights - Night Bus.wav,3");
    bool ok = false;
    QTimer::singleShot(4500, [&] {
        ok = program.savePictures(out, m3u.fileName());
        program.requestClose();
    });
    const int status = program.run();
    std::printf("make_pictures: %s into %s\n", ok ? "pictures written" : "FAILED", qPrintable(out));
    return ok ? status : 1;
}
