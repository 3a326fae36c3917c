// The main of every benchmark program: Google Benchmark inside a QCoreApplication, whose event loop and
// queues the notebook log, the call watcher and the recogniser use as they do in the app.
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    {
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return Dispatch::finishBeforeExit(0);
}
