// Every test binary runs inside a QApplication on the offscreen platform, with its own temporary HOME
// so nothing a test does reaches the real home folder.
#include "support/TempHome.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TempHome::installProcessHome();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
