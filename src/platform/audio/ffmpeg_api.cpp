#include "platform/audio/ffmpeg_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_graph.h"
#include "platform/audio/audio_system.h"
#include "platform/background_thread.h"

namespace platform::audio {

namespace {

struct Loader {
    std::once_flag once;
    FfmpegApi api;
    std::string error;

    void load() {
        // The major versions of the headers the engine was built against.
        const std::string avutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
        const std::string avcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
        const std::string avformat = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
        const std::string swresample =
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR);
        struct Lib {
            const std::string& name;
            void* handle;
        } libs[] = {
            {avutil, nullptr}, {swresample, nullptr}, {avcodec, nullptr}, {avformat, nullptr}};
        for (Lib& l : libs) {
            // Kept loaded for the life of the process.
            l.handle = dlopen(l.name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!l.handle) {
                const char* why = dlerror();
                error = "cannot load " + l.name + (why ? std::string(": ") + why : std::string());
                return;
            }
        }
        void* const avutil_ = libs[0].handle;
        void* const swresample_ = libs[1].handle;
        void* const avcodec_ = libs[2].handle;
        void* const avformat_ = libs[3].handle;
#define BLENDWAVE_FFMPEG_RESOLVE(lib, name)                                \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib##_, #name)); \
    if (!api.name) {                                                       \
        error = "FFmpeg has no " #name;                                    \
        return;                                                            \
    }
        BLENDWAVE_FFMPEG_FUNCTIONS(BLENDWAVE_FFMPEG_RESOLVE)
#undef BLENDWAVE_FFMPEG_RESOLVE
        (void)avutil_, (void)swresample_, (void)avcodec_, (void)avformat_;
    }
};

// Never destroyed: a decode thread that is still finishing while the process exits may call it.
Loader& loader() {
    static Loader& l = *new Loader;
    return l;
}

}  // namespace

const FfmpegApi& ffmpeg() {
    Loader& l = loader();
    std::call_once(l.once, [&l] { l.load(); });
    if (!l.error.empty()) throw AudioError(l.error);
    return l.api;
}

void preloadFfmpeg() {
    startBackgroundThread([] {
        try {
            ffmpeg();
        } catch (const AudioError&) {
            // Reported to whoever opens a file first.
        }
    }).detach();
}

}  // namespace platform::audio
