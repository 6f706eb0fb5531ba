#include "platform/audio/ffmpeg_api.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/audio/audio_graph.h"
#include "platform/audio/audio_system.h"
#include "platform/background_thread.h"

namespace platform::audio {

namespace {

#ifndef BLENDWAVE_FFMPEG_NEEDS
#define BLENDWAVE_FFMPEG_NEEDS ""
#endif

// The libraries FFmpeg's need, loaded one at a time, the last listed first (ldd lists a
// library before what it needs). While the dynamic loader maps and binds a library it holds
// its lock, and every thread that starts a thread or first touches some thread-local data
// meanwhile waits for it: loaded whole, libavcodec and its hundred-odd codec libraries hold it
// for some 30 ms at a time, the UI thread's start-up and the first song's decode thread with
// it. One at a time, a wait lasts one library. A name that does not load is left to FFmpeg's
// own load, which then says what is missing.
//
// Loaded whole, a load the process's exit met ran to its end first (the exit's unloading
// waits for the loader's lock). One at a time, the exit could come between two libraries and
// the next one's initialisation run while the process tears down; so once exit() has begun,
// the library being loaded is finished and no other is started.
struct ExitGuard {
    std::mutex m;
    bool exiting = false;
};

ExitGuard& exitGuard() {
    static ExitGuard& g = []() -> ExitGuard& {
        std::atexit([] {
            ExitGuard& e = exitGuard();
            const std::lock_guard lock(e.m);
            e.exiting = true;
        });
        return *new ExitGuard;  // never destroyed: used during exit
    }();
    return g;
}

// Null once the process exits.
void* openLibrary(const char* name) {
    ExitGuard& g = exitGuard();
    const std::lock_guard lock(g.m);
    if (g.exiting) return nullptr;
    return dlopen(name, RTLD_LAZY | RTLD_LOCAL);  // kept for the life of the process
}

void loadNeededOneByOne() {
    const std::string_view all = BLENDWAVE_FFMPEG_NEEDS;
    std::size_t end = all.size();
    while (end > 0) {
        const std::size_t space = all.rfind(' ', end - 1);
        const std::size_t begin = space == std::string_view::npos ? 0 : space + 1;
        if (end > begin) openLibrary(std::string(all.substr(begin, end - begin)).c_str());
        end = space == std::string_view::npos ? 0 : space;
    }
}

struct Loader {
    std::once_flag once;
    FfmpegApi api;
    std::string error;

    void load() {
        loadNeededOneByOne();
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
            // Kept loaded for the life of the process. Lazily bound: the functions used are
            // looked up below, and the hundred-odd codec libraries FFmpeg pulls in then bind
            // only what a decode calls, which saves a good part of the load at start-up.
            l.handle = openLibrary(l.name.c_str());
            if (!l.handle) {
                const char* why = dlerror();  // none: the program is ending
                error = "cannot load " + l.name + ": " + (why ? why : "the program is ending");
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

struct ResamplerLoader {
    std::once_flag once;
    ResamplerApi api;
    std::string error;

    void load() {
        // libswresample needs libavutil, whose own needs (a dozen small libraries, most already
        // loaded by Qt) come with it.
        const std::string avutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
        const std::string swresample =
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR);
        void* handle = nullptr;
        for (const std::string& name : {avutil, swresample}) {
            handle = openLibrary(name.c_str());
            if (!handle) {
                const char* why = dlerror();  // none: the program is ending
                error = "cannot load " + name + ": " + (why ? why : "the program is ending");
                return;
            }
        }
#define BLENDWAVE_RESAMPLER_RESOLVE(name)                                  \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name)); \
    if (!api.name) {                                                       \
        error = "libswresample has no " #name;                             \
        return;                                                            \
    }
        BLENDWAVE_RESAMPLER_FUNCTIONS(BLENDWAVE_RESAMPLER_RESOLVE)
#undef BLENDWAVE_RESAMPLER_RESOLVE
    }
};

}  // namespace

const ResamplerApi& resampler() {
    static ResamplerLoader& l = *new ResamplerLoader;  // never destroyed, as loader()
    std::call_once(l.once, [] { l.load(); });
    if (!l.error.empty()) throw AudioError(l.error);
    return l.api;
}

const FfmpegApi& ffmpeg() {
    Loader& l = loader();
    std::call_once(l.once, [&l] { l.load(); });
    if (!l.error.empty()) throw AudioError(l.error);
    return l.api;
}

void preloadFfmpeg() {
    startBackgroundThread("ffmpeg-load", [] {
        try {
            ffmpeg();
        } catch (const AudioError&) {
            // Reported to whoever opens a file first.
        }
    }).detach();
}

}  // namespace platform::audio
