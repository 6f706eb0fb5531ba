#pragma once
// Shared by the engine benchmarks: test songs made once with sox and lame, CPU clocks, and
// running a command.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace enginebench {

inline std::string dataDir() {
    const std::string d = BENCH_DATA_DIR;
    mkdir(d.c_str(), 0755);
    return d;
}

inline int sh(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}

inline bool exists(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && st.st_size > 0;
}

// A song of `seconds` of music-like sound (a chord over pink noise), as an MP3 made by lame
// with `lameOptions`; made once and kept in the bench data folder.
inline std::string song(const std::string& name, int seconds, const std::string& lameOptions) {
    const std::string path = dataDir() + "/" + name;
    if (exists(path)) return path;
    const std::string wav = path + ".wav";
    std::ostringstream cmd;
    cmd << "sox -q -n -r 44100 -c 2 -b 16 '" << wav << "' synth " << seconds
        << " pinknoise sine 220 sine 277 sine 330 tremolo 2 40 vol 0.4 && lame --quiet "
        << lameOptions << " '" << wav << "' '" << path << "' && rm -f '" << wav << "'";
    if (sh(cmd.str()) != 0) {
        std::fprintf(stderr, "could not make %s (needs sox and lame)\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// CPU seconds (user + system) of this process, all threads.
inline double selfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// CPU seconds of waited-for children.
inline double childrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// CPU seconds of a running process (all its threads) from /proc.
inline double processCpu(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace enginebench
