#include "ui/app/main_window.h"

#include <gtest/gtest.h>

namespace zentaro {
namespace {

TEST(MainWindow, OpensWithTheProgramName)
{
    TMainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zentaro"));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace zentaro
