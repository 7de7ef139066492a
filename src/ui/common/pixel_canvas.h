#pragma once

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace zentaro {

// Pixel drawing into an RGB32 image with exact conventions: a line leaves out
// its end point, a rectangle its right and bottom edges; what lies outside the
// image is left out. Antialiasing never blurs a specified pixel.
// Thread: the thread that owns the image.
class TPixelCanvas {
public:
    explicit TPixelCanvas(QImage& image)
        : FBits(reinterpret_cast<QRgb*>(image.bits())), FStride(image.bytesPerLine() / 4), FWidth(image.width()),
          FHeight(image.height())
    {
    }

    void Pixel(int x, int y, QRgb color)
    {
        if (x >= 0 && x < FWidth && y >= 0 && y < FHeight)
            FBits[static_cast<std::ptrdiff_t>(y) * FStride + x] = color;
    }
    void FillRect(int left, int top, int right, int bottom, QRgb color)
    {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, FWidth);
        bottom = std::min(bottom, FHeight);
        for (int y = top; y < bottom; ++y)
            std::fill(FBits + static_cast<std::ptrdiff_t>(y) * FStride + left,
                      FBits + static_cast<std::ptrdiff_t>(y) * FStride + std::max(right, left), color);
    }
    void HLine(int x0, int x1, int y, QRgb color) { Line(x0, y, x1, y, color); }
    void VLine(int x, int y0, int y1, QRgb color) { Line(x, y0, x, y1, color); }
    // Every third pixel from y0 on in colour, the two between in gap.
    void DottedVLine(int x, int y0, int y1, QRgb color, QRgb gap)
    {
        for (int y = y0; y < y1; ++y)
            Pixel(x, y, (y - y0) % 3 == 0 ? color : gap);
    }
    void Line(int x0, int y0, int x1, int y1, QRgb color)
    {
        if (y0 == y1) {
            if (y0 < 0 || y0 >= FHeight)
                return;
            const int from = x0 <= x1 ? x0 : x1 + 1;
            const int to = x0 <= x1 ? x1 : x0 + 1;  // exclusive
            FillRect(from, y0, to, y0 + 1, color);
            return;
        }
        if (x0 == x1) {
            if (x0 < 0 || x0 >= FWidth)
                return;
            const int from = std::max(y0 <= y1 ? y0 : y1 + 1, 0);
            const int to = std::min(y0 <= y1 ? y1 : y0 + 1, FHeight);
            QRgb* pixel = FBits + static_cast<std::ptrdiff_t>(from) * FStride + x0;
            for (int y = from; y < to; ++y, pixel += FStride)
                *pixel = color;
            return;
        }
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        while (x0 != x1 || y0 != y1) {
            Pixel(x0, y0, color);
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }

    // The outline of a rectangle, right and bottom edges exclusive.
    void FrameRect(int left, int top, int right, int bottom, QRgb color)
    {
        if (right <= left || bottom <= top)
            return;
        FillRect(left, top, right, top + 1, color);
        FillRect(left, bottom - 1, right, bottom, color);
        FillRect(left, top, left + 1, bottom, color);
        FillRect(right - 1, top, right, bottom, color);
    }

private:
    QRgb* FBits;
    std::ptrdiff_t FStride;
    int FWidth;
    int FHeight;
};

}  // namespace zentaro
