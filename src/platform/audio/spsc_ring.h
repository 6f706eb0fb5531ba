#pragma once
// Lock-free single-producer single-consumer ring of interleaved stereo float frames.
// The producer owns `write_`, the consumer owns `read_`; both only grow (64-bit, never wrap),
// so a consumer may also jump its read index forward to any index the producer published.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace platform::audio {

class SpscRing {
  public:
    // Capacity is rounded up to a power of two frames.
    explicit SpscRing(std::size_t minFrames) {
        capacity_ = 1;
        while (capacity_ < minFrames) capacity_ <<= 1;
        mask_ = capacity_ - 1;
        data_ = std::make_unique<float[]>(capacity_ * 2);
    }

    std::size_t capacity() const { return capacity_; }

    // Producer side.
    std::size_t freeFrames() const {
        return capacity_ -
               (write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
    }
    std::uint64_t writeIndex() const { return write_.load(std::memory_order_relaxed); }
    // Copies up to `frames` frames in; returns how many fitted.
    std::size_t push(const float* frames, std::size_t count) {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, freeFrames());
        copyIn(w, frames, n);
        write_.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer side.
    std::size_t availableFrames() const {
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
    }
    // Points at up to `count` readable frames without copying: the first contiguous run.
    std::size_t peek(const float** frames, std::size_t count) const {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::size_t avail = write_.load(std::memory_order_acquire) - r;
        const std::size_t start = r & mask_;
        const std::size_t n = std::min({count, avail, capacity_ - start});
        *frames = data_.get() + start * 2;
        return n;
    }
    void consume(std::size_t frames) {
        read_.store(read_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
    }
    // Drops everything before `index` (an index the producer has published).
    void skipTo(std::uint64_t index) {
        if (index > read_.load(std::memory_order_relaxed))
            read_.store(index, std::memory_order_release);
    }

  private:
    void copyIn(std::uint64_t w, const float* src, std::size_t n) {
        const std::size_t start = w & mask_;
        const std::size_t first = std::min(n, capacity_ - start);
        std::memcpy(data_.get() + start * 2, src, first * 2 * sizeof(float));
        std::memcpy(data_.get(), src + first * 2, (n - first) * 2 * sizeof(float));
    }

    std::size_t capacity_ = 0, mask_ = 0;
    std::unique_ptr<float[]> data_;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
};

}  // namespace platform::audio
