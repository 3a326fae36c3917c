// Every test binary runs inside a QApplication on the offscreen platform, with its own temporary HOME
// so nothing a test does reaches the real home folder.
#include "platform/Dispatch.h"
#include "support/TempHome.h"

#include <QApplication>
#include <csignal>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As in the app: a child that exits before reading what is written to it gives EPIPE, not death.
    std::signal(SIGPIPE, SIG_IGN);
    TempHome::installProcessHome();
    testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return Dispatch::finishBeforeExit(status);
}
