#include "ui/model/shaft_painter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace zentaro {
namespace {

constexpr int kW = ShaftImageWidth;
constexpr int kH = ShaftImageHeight;
constexpr QRgb kBlack = ShaftLineColor & 0xFFFFFF;
constexpr QRgb kWhite = ShaftBackgroundColor & 0xFFFFFF;
constexpr QRgb kCabin = CabinColor & 0xFFFFFF;
constexpr QRgb kGrey = InactiveCallColor & 0xFFFFFF;
constexpr QRgb kYellow = LitCabinColor & 0xFFFFFF;

struct TPixelCheck {
    int X;
    int Y;
    QRgb Color;
};

std::string Hex(QRgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", c & 0xFFFFFFu);
    return text;
}

// Compares the listed pixels; every mismatch is reported with its place.
void ExpectPixels(const QImage& image, std::initializer_list<TPixelCheck> checks)
{
    for (const TPixelCheck& c : checks)
        EXPECT_EQ(Hex(image.pixel(c.X, c.Y)), Hex(c.Color)) << "at (" << c.X << ", " << c.Y << ")";
}

QImage Paint(const TShaftInputs& inputs, int width = kW)
{
    QImage image;
    PaintShaft(image, ShaftPicture(width, kH, inputs));
    return image;
}

TShaftInputs At(int floor, int next, bool openDoor = false, bool light = false)
{
    TShaftInputs in;
    in.Floor = floor;
    in.NextFloor = next;
    in.OpenDoor = openDoor;
    in.Light = light;
    return in;
}

// Black pixels in column x from y0 to y1 (exclusive), every one of them.
void ExpectColumnBlack(const QImage& image, int x, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        EXPECT_EQ(Hex(image.pixel(x, y)), Hex(kBlack)) << "at (" << x << ", " << y << ")";
}

TEST(ShaftPainterTest, FrameLeavesTheLastColumnAndRowWhite)
{
    for (const int width : {kW, ShaftMinImageWidth}) {
        SCOPED_TRACE(width);
        const QImage image = Paint(At(3, 3), width);
        ASSERT_EQ(image.size(), QSize(width, kH));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        ExpectPixels(image, {{0, 0, kBlack},
                             {width - 2, 0, kBlack},
                             {0, kH - 2, kBlack},
                             {width - 2, kH - 2, kBlack},
                             {width / 2, kH - 2, kBlack},
                             {width - 1, 100, kWhite},
                             {40, kH - 1, kWhite},
                             {1, 1, kWhite}});
        // The down call of every station stays clear of the frame.
        ExpectPixels(image, {{81, 4, kBlack}, {width - 3, 4, kWhite}});
    }
}

TEST(ShaftPainterTest, CabinAtTheBottomWithClosedDoors)
{
    const QImage image = Paint(At(0, 0));  // row top 371
    ExpectPixels(image, {{18, 371, kBlack},   // outline corners
                         {34, 371, kBlack},
                         {18, 386, kBlack},
                         {34, 386, kBlack},
                         {20, 373, kCabin},   // interior either side of the door
                         {32, 384, kCabin},
                         {17, 378, kWhite},   // just outside the cell
                         {26, 387, kWhite},
                         {26, 370, kWhite}});
    ExpectColumnBlack(image, 26, 371, 387);  // the closed doors
    // The row above keeps no cabin.
    ExpectPixels(image, {{20, 357, kWhite}});
}

TEST(ShaftPainterTest, CabinAtTheTopWithOpenDoorsLitAndUnlit)
{
    const QImage lit = Paint(At(23, 23, true, true));  // row top 3
    ExpectPixels(lit, {{18, 3, kBlack},
                       {34, 18, kBlack},
                       {20, 10, kCabin},
                       {22, 10, kBlack},   // doorway outline
                       {30, 10, kBlack},
                       {22, 3, kBlack},
                       {30, 18, kBlack},
                       {26, 10, kYellow},  // no door line in an open doorway
                       {23, 4, kYellow},
                       {29, 17, kYellow},
                       {32, 10, kCabin}});

    const QImage dark = Paint(At(23, 23, true, false));
    ExpectPixels(dark, {{26, 10, kGrey}, {23, 4, kGrey}, {22, 10, kBlack}, {20, 10, kCabin}});
}

TEST(ShaftPainterTest, DownArrowFromTheTopEndsAtTheTargetCentre)
{
    const QImage image = Paint(At(23, 0));  // cabin top 3, target top 371
    // Two pixels below the cabin cell (its last row is 18), down to the tip.
    ExpectPixels(image, {{26, 19, kWhite}, {26, 20, kWhite}});
    ExpectColumnBlack(image, 26, 21, 380);
    ExpectPixels(image, {{26, 380, kWhite},  // nothing past the tip at 379
                         {27, 378, kBlack},  // right barb up to (30, 375)
                         {29, 376, kBlack},
                         {30, 375, kBlack},
                         {31, 374, kWhite},
                         {25, 378, kBlack},  // left barb towards (21, 374), its end left out
                         {22, 375, kBlack},
                         {21, 374, kWhite}});
}

TEST(ShaftPainterTest, UpArrowFromTheBottomEndsAtTheTargetCentre)
{
    const QImage image = Paint(At(0, 23));  // cabin top 371, target top 3
    ExpectPixels(image, {{26, 370, kWhite}});
    ExpectColumnBlack(image, 26, 11, 370);
    ExpectPixels(image, {{26, 10, kWhite},
                         {27, 12, kBlack},
                         {30, 15, kBlack},
                         {25, 12, kBlack},
                         {22, 15, kBlack},
                         {21, 16, kWhite}});
}

TEST(ShaftPainterTest, NoArrowWhenTheCabinIsAtItsTarget)
{
    const QImage image = Paint(At(12, 12));  // cabin rows 179..194
    for (int y = 1; y < kH - 2; ++y) {
        if (y >= 179 && y < 195)
            continue;
        for (const int x : {21, 26, 30})
            ASSERT_EQ(Hex(image.pixel(x, y)), Hex(kWhite)) << "at (" << x << ", " << y << ")";
    }
}

TEST(ShaftPainterTest, CallButtonsAreFilledByTheirBits)
{
    TShaftInputs in = At(0, 0);
    in.CabinChoices = 1u << 4;             // row top 307
    in.ExternalChoicesUpward = 1u << 10;   // row top 211
    in.ExternalChoicesDownward = 1u << 23; // row top 3
    const QImage image = Paint(in);
    ExpectPixels(image, {{42, 314, kCabin},  // cabin call of 4
                         {42, 298, kGrey},   // of 5
                         {58, 221, kCabin},  // up call of 10
                         {74, 216, kGrey},   // its down call
                         {74, 8, kCabin},    // down call of 23
                         {58, 13, kGrey},    // its up call
                         {42, 10, kGrey}});
    // Outlines through the button's points: the octagon of station 4 and
    // the triangles of station 10.
    ExpectPixels(image, {{40, 308, kBlack},
                         {45, 308, kBlack},
                         {49, 312, kBlack},
                         {49, 317, kBlack},
                         {36, 312, kBlack},
                         {38, 308, kWhite},  // a cut corner stays white
                         {52, 225, kBlack},
                         {65, 225, kBlack},
                         {58, 212, kBlack},
                         {68, 212, kBlack},
                         {81, 212, kBlack},
                         {74, 225, kBlack}});
}

TEST(ShaftPainterTest, StationsOutsideTheShaftDrawNoCabinAndClipTheArrow)
{
    const QImage image = Paint(At(30, 2));  // target top 339
    for (int y = 1; y < kH - 2; ++y)
        for (const int x : {19, 33})
            ASSERT_EQ(Hex(image.pixel(x, y)), Hex(kWhite)) << "at (" << x << ", " << y << ")";
    ExpectColumnBlack(image, 26, 1, 348);  // from above the image down to the tip at 347
    ExpectPixels(image, {{26, 348, kWhite}, {26, 0, kBlack}});
}

TEST(ShaftPainterTest, EmptyPictureIsTheFrameOnly)
{
    QImage image;
    PaintShaft(image, EmptyShaftPicture(kW, kH));
    for (int y = 1; y < kH - 2; ++y)
        for (int x = 1; x < kW - 2; ++x)
            ASSERT_EQ(Hex(image.pixel(x, y)), Hex(kWhite)) << "at (" << x << ", " << y << ")";
    ExpectPixels(image, {{0, 200, kBlack}, {kW - 2, 200, kBlack}});
}

TEST(ShaftPainterTest, RepaintingReplacesTheWholePicture)
{
    QImage image;
    PaintShaft(image, ShaftPicture(kW, kH, At(0, 23, true, true)));
    PaintShaft(image, ShaftPicture(kW, kH, At(23, 23)));
    ExpectPixels(image, {{24, 378, kWhite}, {26, 200, kWhite}, {20, 10, kCabin}});
}

}  // namespace
}  // namespace zentaro
