// Duration probes per second over 1,000 MP3 files from a warm cache: files with a Xing/Info
// header, and VBR files without one (timed by walking every frame).
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/duration_probe.h"

using namespace platform::audio;
using namespace enginebench;

namespace {

// 1,000 names: hard links to 4-minute songs, so the cache holds them all.
std::vector<QString> library(const std::string& kind, const std::string& source, int count) {
    const std::string dir = dataDir() + "/probe_" + kind;
    sh("mkdir -p '" + dir + "'");
    std::vector<QString> files;
    for (int i = 0; i < count; ++i) {
        const std::string p = dir + "/" + std::to_string(i) + ".mp3";
        if (!exists(p)) link(source.c_str(), p.c_str());
        files.push_back(QString::fromStdString(p));
    }
    return files;
}

double probesPerSecond(const std::vector<QString>& files, double* checksum) {
    for (const auto& f : files) *checksum += probeDuration(f);  // warm the cache
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const double t0 = now();
        for (const auto& f : files) *checksum += probeDuration(f);
        best = std::max(best, files.size() / (now() - t0));
    }
    return best;
}

}  // namespace

int main(int, char** argv) {
    const std::string cbr = song("probe_cbr_info.mp3", 240, "-b 160");
    const std::string vbr = song("probe_vbr_xing.mp3", 240, "-V 2");
    const std::string bare = song("probe_vbr_noheader.mp3", 240, "-V 2 -t");
    double sum = 0;
    const auto headed = library("cbr", cbr, 500);
    auto withXing = library("vbr", vbr, 400);
    const auto noHeader = library("bare", bare, 100);
    const double rHeaded = probesPerSecond(headed, &sum);
    const double rXing = probesPerSecond(withXing, &sum);
    const double rBare = probesPerSecond(noHeader, &sum);
    std::vector<QString> all = headed;
    all.insert(all.end(), withXing.begin(), withXing.end());
    all.insert(all.end(), noHeader.begin(), noHeader.end());
    const double rAll = probesPerSecond(all, &sum);
    std::printf("command: %s\n", argv[0]);
    std::printf("4-minute MP3s, warm cache, best of 3 rounds\n");
    std::printf("CBR with Info header: %8.0f probes/s\n", rHeaded);
    std::printf("VBR with Xing header: %8.0f probes/s\n", rXing);
    std::printf(
        "VBR without header (frame walk of ~%lld KB): %8.0f probes/s\n",
        [&] {
            struct stat st {};
            stat(bare.c_str(), &st);
            return static_cast<long long>(st.st_size / 1024);
        }(),
        rBare);
    std::printf(
        "all 1,000 (500 CBR, 400 VBR Xing, 100 VBR bare): %8.0f probes/s (target >= 2000)\n", rAll);
    return sum < 0 ? 1 : 0;
}
