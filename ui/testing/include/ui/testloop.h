// For tests and benchmarks that run real I/O: one application object per
// process, and a bounded wait that keeps the event loop turning.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

namespace ui::testloop {

inline QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "montest";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until cond holds or ms of I/O have passed.
template <class F>
bool Until(F cond, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) App().processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

}  // namespace ui::testloop
