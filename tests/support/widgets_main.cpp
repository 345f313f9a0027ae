// Tests of real widgets (the binding, the widget soak) run them on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "pelora_assets.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    peloraInitAssets();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
