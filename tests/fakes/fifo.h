#pragma once
// A FIFO on disk where a file is expected, and a check that a call does not wait on it: a
// blocking open for reading waits until a writer comes, which none ever does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QString>
#include <chrono>
#include <future>

namespace fakes {

inline bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool isFifo(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Runs `call` and fails when it has not returned within a second. A call stuck on the FIFO is
// then released by a writer that opens and closes it, so the test ends either way.
template <class Call>
void expectPrompt(const QString& fifo, Call call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(1)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "waited on the FIFO " << fifo.toStdString();
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    done.get();
}

}  // namespace fakes
