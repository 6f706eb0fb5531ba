// What a program costs that does nothing but wake every 100 ms, the floor under the player's
// idle figure on this machine: `tick_floor qt` is a Qt program with a window of the main
// window's size and one 100 ms timer that does nothing; `tick_floor sleep` a loop that only
// sleeps 100 ms at a time. bench/app_cpu measures both beside the player; alone:
//   DISPLAY=:79 build/bench/tick_floor qt   (then read its CPU time from /proc)
#include <time.h>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "sleep") == 0) {
        const timespec interval{0, 100'000'000};
        for (;;) nanosleep(&interval, nullptr);
    }
    if (argc < 2 || std::strcmp(argv[1], "qt") != 0) {
        std::fprintf(stderr, "usage: tick_floor qt|sleep\n");
        return 2;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(574, 445);
    window.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start();
    return app.exec();
}
