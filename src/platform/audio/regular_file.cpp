/*
 * Opens a song's path once and judges the open descriptor, not the path, so `readAll` and users of
 * `fd()` get the very file that passed the checks.
 */
#include "platform/audio/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/audio/audio_graph.h"

namespace platform::audio {

RegularFile::RegularFile(const std::string& path) : path_(path) {
    // O_NONBLOCK: opening a FIFO or a device returns at once instead of waiting; it is
    // refused below before anything reads from it.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw AudioError("File not found: " + path);
        if (errno == EACCES || errno == EPERM) throw AudioError("No permission to read " + path);
        throw AudioError("Cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat sb {};
    const bool statted = fstat(fd_, &sb) == 0;
    // The order matters: `sb` means something only after fstat succeeded, and a size of 0 only for
    // a regular file.
    const char* problem = !statted               ? "Cannot open "
                          : S_ISDIR(sb.st_mode)  ? "Not a file but a folder: "
                          : !S_ISREG(sb.st_mode) ? "Not a regular file: "
                          : sb.st_size == 0      ? "Empty file: "
                                                 : nullptr;
    if (problem) {
        // A constructor that throws never reaches its destructor, so the descriptor is closed
        // here.
        close(fd_);
        throw AudioError(problem + path);
    }
    size_ = static_cast<std::uint64_t>(sb.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) close(fd_);
}

// The limit is checked before memory is taken; pread carries its own offset, so each call starts
// at byte 0 and leaves the descriptor's position alone.
std::vector<std::uint8_t> RegularFile::readAll(std::uint64_t limit) const {
    if (size_ > limit) throw AudioError("File too large: " + path_);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw AudioError("Cannot read " + path_ + ": " + std::strerror(errno));
        if (got == 0) break;  // shorter than it was a moment ago
        done += static_cast<std::size_t>(got);
    }
    // If 1000 bytes shrank to 600 since the opening, this cuts off the 400 zeros that no read
    // filled.
    bytes.resize(done);
    return bytes;
}

}  // namespace platform::audio
