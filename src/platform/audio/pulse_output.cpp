// The output as a stream on the PulseAudio server (which PipeWire serves as well). The server
// asks for sound when its buffer runs low, so the stream's thread wakes once a request and
// mixes straight into the server's memory; nothing polls.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "platform/audio/device_output.h"
#include "platform/background_thread.h"

namespace platform::audio {

namespace {

constexpr const char* kAppName = "Blendwave";
// What is asked of the server, in the output's periods (about 43 ms each) and so in time:
// - it asks for a period and a half at a time (a wake-up of the stream's thread per request);
// - its sink runs a period and a half ahead of the ear;
// - when it asks, a period of the stream's queue is left for the stream's thread to answer in
//   before the sink runs dry.
// With `PA_STREAM_ADJUST_LATENCY` the server takes the sink's latency from the target length
// (half of what two requests leave) and keeps a queue of one sink latency and two requests
// before the sink: the target is two of each. The queue it would keep is longer than the
// answer needs, so what it asks for beyond that is never written: a frame mixed when it asks
// is heard 2.5 periods later, and a stop or a pause 2.5 to 4 periods (107 to 171 ms at 48 kHz)
// after it is made. A target of no more than two requests, as before, left the sink nothing:
// the server ran it at its smallest latency, waking thousands of times a second for as long as
// a song played; here the sink and the requests wake it some 30 times a second, as other
// players' streams do. A song started while the queue holds only silence does not wait behind
// it: the queue is dropped.
constexpr int kRequestHalfPeriods = 3;
constexpr int kSinkHalfPeriods = 3;
constexpr int kAnswerHalfPeriods = 2;
// How long connecting to the server, or a question to it, may take before it counts as gone.
constexpr pa_usec_t kAnswerWithin = 3 * PA_USEC_PER_SEC;
constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// A new stream's first fill waits this long at most, looking every `kFirstFillRetry`, for a
// song that was just started to have its first frames decoded: otherwise a whole buffer of
// silence would play before it.
constexpr pa_usec_t kFirstFillWithin = 80 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kFirstFillRetry = 2 * PA_USEC_PER_MSEC;

// Holds the main loop's lock while it lives.
class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

void signalLoop(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

// Waits, with the loop's lock held, until `done()`, the context fails or `kAnswerWithin`
// passes; whether `done()` came.
template <class Done>
bool waitFor(pa_threaded_mainloop* loop, pa_context* context, Done done) {
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline{loop, false};
    pa_time_event* timer = pa_context_rttime_new(
        context, pa_rtclock_now() + kAnswerWithin,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            auto* d = static_cast<Deadline*>(self);
            d->passed = true;
            signalLoop(d->loop);
        },
        &deadline);
    bool came = false;
    while (!(came = done()) && !deadline.passed &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        pa_threaded_mainloop_wait(loop);
    if (timer) pa_threaded_mainloop_get_api(loop)->time_free(timer);
    return came;
}

std::string contextError(pa_context* context, const char* what) {
    return std::string(what) + ": " + pa_strerror(pa_context_errno(context));
}

// A context on `loop`, connected and ready, or null with the reason in `error`. With the
// loop's lock held. Its state changes signal the loop.
pa_context* connectContext(pa_threaded_mainloop* loop, std::string* error) {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kAppName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "sonodrive");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sonodrive");
    pa_context* context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), kAppName, props);
    pa_proplist_free(props);
    if (!context) {
        if (error) *error = "PulseAudio: no context";
        return nullptr;
    }
    pa_context_set_state_callback(
        context, [](pa_context*, void* l) { signalLoop(static_cast<pa_threaded_mainloop*>(l)); },
        loop);
    // Never start a server of our own: no server means no sound server on this desktop.
    const bool ready =
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        waitFor(loop, context, [&] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (!ready) {
        if (error) *error = contextError(context, "PulseAudio");
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        return nullptr;
    }
    return context;
}

// The default sink's rate (0 when the server does not say), with the loop's lock held.
int defaultSinkRate(pa_threaded_mainloop* loop, pa_context* context) {
    struct Answer {
        pa_threaded_mainloop* loop;
        bool done = false;
        std::string sink{};
        int rate = 0;
    } answer{loop, false, {}, 0};
    auto ask = [&](pa_operation* op) {
        answer.done = false;
        if (!op) return false;
        const bool came = waitFor(loop, context, [&] { return answer.done; });
        if (!came) pa_operation_cancel(op);
        pa_operation_unref(op);
        return came;
    };
    const bool told = ask(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* self) {
            auto* a = static_cast<Answer*>(self);
            if (info) {
                a->rate = static_cast<int>(info->sample_spec.rate);
                if (info->default_sink_name) a->sink = info->default_sink_name;
            }
            a->done = true;
            signalLoop(a->loop);
        },
        &answer));
    if (told && !answer.sink.empty())
        ask(pa_context_get_sink_info_by_name(
            context, answer.sink.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* self) {
                auto* a = static_cast<Answer*>(self);
                if (info && eol == 0) a->rate = static_cast<int>(info->sample_spec.rate);
                if (eol != 0) {
                    a->done = true;
                    signalLoop(a->loop);
                }
            },
            &answer));
    return answer.rate;
}

class PulseEngine final : public DeviceOutput {
  public:
    PulseEngine(pa_threaded_mainloop* loop, pa_context* context, int rate, OutputTiming timing)
        : DeviceOutput(rate, outputPeriodFrames(rate), timing), loop_(loop), context_(context) {
        LoopLock lock(loop_);
        watch(context_);
    }
    ~PulseEngine() override {
        shutDown();
        {
            LoopLock lock(loop_);
            dropContext();
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    using DeviceOutput::start;

  protected:
    bool openDevice(std::string* error) override {
        LoopLock lock(loop_);
        // The server went away (perhaps while the output rested): a new one may be there now.
        if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) dropContext();
        if (!context_) {
            context_ = connectContext(loop_, error);
            if (!context_) return false;
            watch(context_);
        }
        lost_.store(false, std::memory_order_relaxed);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(sampleRate()), 2};
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        stream_ = pa_stream_new_with_proplist(context_, "Music", &spec, nullptr, props);
        pa_proplist_free(props);
        if (!stream_) {
            if (error) *error = contextError(context_, "PulseAudio stream");
            return false;
        }
        const auto halfPeriodBytes = static_cast<std::uint32_t>(period() / 2 * kFrameBytes);
        const std::uint32_t requestBytes = kRequestHalfPeriods * halfPeriodBytes;
        const std::uint32_t sinkBytes = kSinkHalfPeriods * halfPeriodBytes;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = 2 * requestBytes + 2 * sinkBytes;
        attr.prebuf = requestBytes;  // the first fill is less than the target
        attr.minreq = requestBytes;
        holdBackBytes_ = sinkBytes + requestBytes - kAnswerHalfPeriods * halfPeriodBytes;
        attr.fragsize = static_cast<std::uint32_t>(-1);
        pa_stream_set_write_callback(stream_, &PulseEngine::onWrite, this);
        pa_stream_set_state_callback(stream_, &PulseEngine::onStreamState, this);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0) {
            if (error) *error = contextError(context_, "PulseAudio stream");
            dropStream();
            return false;
        }
        queuedFrames_ = static_cast<int>((attr.tlength - holdBackBytes_) / kFrameBytes);
        setLatencyFrames(queuedFrames_, static_cast<int>(requestBytes / kFrameBytes));
        firstFillBy_ = pa_rtclock_now() + kFirstFillWithin;
        return true;
    }

    void startDevice() override {
        LoopLock lock(loop_);
        live_ = true;
        fillWhatIsWanted();  // whatever the server asked for before the output was ready
    }

    void closeDevice() override {
        LoopLock lock(loop_);
        live_ = false;
        dropStream();
        if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) dropContext();
    }

    void sourceStarted() override {
        DeviceOutput::sourceStarted();
        dropQueuedSilence();
    }

    bool deviceLost() override { return lost_.load(std::memory_order_relaxed); }
    void lockDevice() override { pa_threaded_mainloop_lock(loop_); }
    void unlockDevice() override { pa_threaded_mainloop_unlock(loop_); }

  private:
    // The loop's thread, with its lock held: the server wants `bytes` more.
    static void onWrite(pa_stream*, std::size_t bytes, void* self) {
        static_cast<PulseEngine*>(self)->fill(bytes);
    }

    void fill(std::size_t bytes) noexcept {
        if (!live_) return;
        if (bytes <= holdBackBytes_) return;  // what is never written (see kAnswerHalfPeriods)
        bytes -= holdBackBytes_;
        if (firstFillBy_ != 0) {
            if (anySourceStarved() && pa_rtclock_now() < firstFillBy_) {
                retryFirstFill();
                return;
            }
            firstFillBy_ = 0;
        }
        while (bytes >= kFrameBytes) {
            void* data = nullptr;
            std::size_t n = bytes;
            if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data) return;
            n = std::min(n, bytes);
            n -= n % kFrameBytes;
            if (n == 0) {
                pa_stream_cancel_write(stream_);
                return;
            }
            mix(static_cast<float*>(data), n / kFrameBytes);
            if (pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            bytes -= n;
        }
    }

    // Fills what the server has asked for and not yet had; nothing before the stream is ready.
    void fillWhatIsWanted() noexcept {
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        const std::size_t wanted = pa_stream_writable_size(stream_);
        if (wanted != static_cast<std::size_t>(-1)) fill(wanted);
    }

    // A source just started: when all the server holds was mixed with nothing sounding, it is
    // dropped, so the source is heard as soon as the refill the server then asks for is mixed,
    // not a queue's length later. That refill waits for the source's first frames as a new
    // stream's first fill does.
    void dropQueuedSilence() {
        LoopLock lock(loop_);
        if (!live_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        if (!idleForLast(queuedFrames_)) return;
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
        firstFillBy_ = pa_rtclock_now() + kFirstFillWithin;
    }

    // Looks again shortly whether the first fill can go; the loop's thread, lock held.
    void retryFirstFill() noexcept {
        const pa_usec_t when = pa_rtclock_now() + kFirstFillRetry;
        if (retry_) {
            pa_context_rttime_restart(context_, retry_, when);
            return;
        }
        retry_ = pa_context_rttime_new(
            context_, when,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
                static_cast<PulseEngine*>(self)->fillWhatIsWanted();
            },
            this);
    }

    static void onStreamState(pa_stream* stream, void* self) {
        auto* engine = static_cast<PulseEngine*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) engine->takeGrantedQueue(stream);
        if (!PA_STREAM_IS_GOOD(state)) engine->markLost();
    }

    // What the server granted: the stream's queue (it keeps at least two requests' worth and
    // asks for `minreq` at a time) and, once it has said, the sink's latency behind it.
    void takeGrantedQueue(pa_stream* stream) {
        const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
        if (!attr || attr->tlength == static_cast<std::uint32_t>(-1)) return;
        std::size_t queued = attr->tlength;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (timing)
            queued +=
                pa_usec_to_bytes(timing->configured_sink_usec, pa_stream_get_sample_spec(stream));
        queued -= std::min(queued, holdBackBytes_);
        queuedFrames_ = static_cast<int>(queued / kFrameBytes);
        setLatencyFrames(queuedFrames_, static_cast<int>(attr->minreq / kFrameBytes));
        if (!timing)
            if (pa_operation* op = pa_stream_update_timing_info(
                    stream,
                    [](pa_stream* s, int ok, void* self) {
                        auto* engine = static_cast<PulseEngine*>(self);
                        if (ok && s == engine->stream_ && pa_stream_get_timing_info(s))
                            engine->takeGrantedQueue(s);
                    },
                    this))
                pa_operation_unref(op);
    }

    void watch(pa_context* context) {
        pa_context_set_state_callback(
            context,
            [](pa_context* c, void* self) {
                auto* engine = static_cast<PulseEngine*>(self);
                signalLoop(engine->loop_);
                if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) engine->markLost();
            },
            this);
    }

    void markLost() {
        lost_.store(true, std::memory_order_relaxed);
        wakeKeeper();
    }

    void dropStream() {
        if (retry_) pa_threaded_mainloop_get_api(loop_)->time_free(std::exchange(retry_, nullptr));
        firstFillBy_ = 0;
        if (!stream_) return;
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(std::exchange(stream_, nullptr));
    }

    void dropContext() {
        if (!context_) return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(std::exchange(context_, nullptr));
    }

    pa_threaded_mainloop* const loop_;
    // These change with the loop's lock held.
    pa_context* context_;
    pa_stream* stream_ = nullptr;
    bool live_ = false;  // the keeper lets the stream mix
    // Until the first fill: the time by which it goes even if a started song is not ready.
    pa_usec_t firstFillBy_ = 0;
    pa_time_event* retry_ = nullptr;  // looks again for the first fill
    int queuedFrames_ = 0;            // what is queued before the ear right after a fill
    std::size_t holdBackBytes_ = 0;   // of what the server asks for, never written
    std::atomic<bool> lost_{false};
};

}  // namespace

std::shared_ptr<Engine> openPulseEngine(std::string* error, OutputTiming timing) {
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        if (error) *error = "PulseAudio: no main loop";
        return nullptr;
    }
    pa_threaded_mainloop_set_name(loop, "output");  // the thread that mixes
    {
        const CloseSignalsBlocked blocked;  // the loop's thread never takes them
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            if (error) *error = "PulseAudio: the main loop did not start";
            return nullptr;
        }
    }
    pa_context* context = nullptr;
    int rate = 0;
    {
        LoopLock lock(loop);
        context = connectContext(loop, error);
        if (context) rate = defaultSinkRate(loop, context);
    }
    if (!context) {
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        return nullptr;
    }
    if (rate < 8000 || rate > 384000) rate = 48000;
    // The connection shows the server is there; the stream opens when the first song starts.
    auto engine = std::make_shared<PulseEngine>(loop, context, rate, timing);
    if (!engine->start(error, false)) return nullptr;
    return engine;
}

}  // namespace platform::audio
