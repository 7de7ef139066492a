/*
 * Checks the pixel canvas on small RGB32 images filled white. Each drawing uses one ink colour,
 * and Inked collects exactly those pixels, so each test compares the whole set of drawn pixels.
 * Lines leave out their end point and are clipped to the image, rectangles leave out their right
 * and bottom edges, and the dotted vertical line alternates ink with a gap colour.
 */
#include "ui/common/pixel_canvas.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace zentaro {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kInk = 0xFF0000FF;

using TPixels = std::set<std::pair<int, int>>;

// The pixels in ink.
TPixels Inked(const QImage& image)
{
    TPixels pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kInk)
                pixels.insert({x, y});
    return pixels;
}

struct TLineCase {
    const char* Name;
    int X0, Y0, X1, Y1;
    TPixels Expected;
};

class PixelCanvasLineTest : public ::testing::TestWithParam<TLineCase> {};

// Every line leaves out its end point, whichever way it runs, and what lies
// outside the image is cut off.
TEST_P(PixelCanvasLineTest, LeavesOutTheEndPoint)
{
    const TLineCase& c = GetParam();
    // A 6 by 5 image: x runs from 0 to 5 and y from 0 to 4, and anything beyond is cut off.
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(kWhite);
    TPixelCanvas(image).Line(c.X0, c.Y0, c.X1, c.Y1, kInk);
    EXPECT_EQ(Inked(image), c.Expected);
}

// Pixels run from the start toward the end: Rightwards from 1 to 4 inks 1, 2 and 3; Point inks
// nothing; from x -3 only 0 and 1 lie inside; at y 7 the whole line is outside.
INSTANTIATE_TEST_SUITE_P(
    Lines, PixelCanvasLineTest,
    ::testing::Values(TLineCase{"Rightwards", 1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}}},
                      TLineCase{"Leftwards", 4, 2, 1, 2, {{4, 2}, {3, 2}, {2, 2}}},
                      TLineCase{"Downwards", 3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},
                      TLineCase{"Upwards", 3, 3, 3, 0, {{3, 3}, {3, 2}, {3, 1}}},
                      TLineCase{"Diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
                      TLineCase{"Point", 2, 2, 2, 2, {}},
                      TLineCase{"CutAtTheLeftEdge", -3, 1, 2, 1, {{0, 1}, {1, 1}}},
                      TLineCase{"CutAtTheBottom", 5, 3, 5, 9, {{5, 3}, {5, 4}}},
                      TLineCase{"BelowTheImage", 0, 7, 5, 7, {}}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(PixelCanvasTest, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(kWhite);
    TPixelCanvas canvas(image);
    // FillRect stops before its second corner: (1,1) to (3,3) inks a 2 by 2 block.
    canvas.FillRect(1, 1, 3, 3, kInk);
    EXPECT_EQ(Inked(image), (TPixels{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));

    image.fill(kWhite);
    // FrameRect from (0,0) to (4,4) outlines columns and rows 0 to 3, twelve pixels in all.
    canvas.FrameRect(0, 0, 4, 4, kInk);
    EXPECT_EQ(Inked(image), (TPixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {3, 1}, {0, 2}, {3, 2}, {0, 3}, {1, 3},
                                     {2, 3}, {3, 3}}));

    image.fill(kWhite);
    canvas.FillRect(4, 3, 9, 9, kInk);  // beyond the image on two sides
    EXPECT_EQ(Inked(image), (TPixels{{4, 3}, {5, 3}, {4, 4}, {5, 4}}));
}

TEST(PixelCanvasTest, DottedLineInksEveryThirdPixelAndFillsTheGaps)
{
    constexpr QRgb kGap = 0xFFE0E0E0;
    QImage image(3, 8, QImage::Format_RGB32);
    image.fill(kWhite);
    // From y 1 to 8: ink at rows 1, 4 and 7, the gap colour in between, and row 0, before the
    // start, stays white.
    TPixelCanvas(image).DottedVLine(1, 1, 8, kInk, kGap);
    EXPECT_EQ(Inked(image), (TPixels{{1, 1}, {1, 4}, {1, 7}}));
    EXPECT_EQ(image.pixel(1, 2), kGap);
    EXPECT_EQ(image.pixel(1, 0), kWhite);
}

}  // namespace
}  // namespace zentaro
