// Any bytes, saved under one of the extensions the file list offers, either give an AudioError
// or play: probe, RenderFile, Run, a bounded render, a seek and a little more.
#include <stdlib.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/duration_probe.h"
#include "platform/audio/manual_engine.h"
#include "tests/fakes/fake_settings_store.h"

using namespace platform::audio;

namespace {

const char* const kExtensions[] = {"mp3", "mp2", "wav",  "wma", "asf",  "aiff", "mid",
                                   "m4a", "mpc", "flac", "ogg", "opus", "aac",  "wv"};
constexpr int kRate = 8000;  // small: every file is resampled, the render stays cheap
std::string dir;
fakes::FakeSettingsStore* settings;
ManualEngine* engine;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/fuzz_decode.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    settings = new fakes::FakeSettingsStore;
    engine = openManualEngine(*settings, kRate).release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string path =
        dir + "/input." + kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const QString qpath = QString::fromStdString(path);
    try {
        probeDuration(qpath);
    } catch (const AudioError&) {
    }
    try {
        auto g = engine->create();
        g->open(qpath);
        g->run();
        std::vector<float> out(2 * kRate / 4);
        for (int i = 0; i < 4 && g->position() < g->duration(); ++i)
            engine->render(out.data(), kRate / 4);
        g->seek(g->duration() / 2);
        engine->render(out.data(), kRate / 4);
        g->pause();
        g->stop();
    } catch (const AudioError&) {
    }
    unlink(path.c_str());
    return 0;
}
