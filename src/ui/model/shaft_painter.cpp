/*
 * Renders a TShaftPicture into an RGB32 image. TShaftCanvas writes exact pixels through
 * TPixelCanvas for the frame, button outlines, cabin, doorway, door line and arrow. A QPainter
 * without antialiasing draws the station numbers and fills the button polygons. The painter is
 * ended before the cabin, doors and arrow go on, so they lie over everything drawn before.
 */
#include "ui/model/shaft_painter.h"

#include "ui/common/pixel_canvas.h"

#include <QApplication>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>

namespace zentaro {

namespace {

// The shaft's points and rectangles on the shared pixel canvas.
class TShaftCanvas {
public:
    explicit TShaftCanvas(QImage& image) : FCanvas(image) {}

    void FillRect(const TModelRect& r, QRgb color) { FCanvas.FillRect(r.Left, r.Top, r.Right, r.Bottom, color); }
    void FrameRect(const TModelRect& r, QRgb color) { FCanvas.FrameRect(r.Left, r.Top, r.Right, r.Bottom, color); }
    // b itself stays as it was, so that a polyline draws each joint once.
    void Line(TModelPoint a, TModelPoint b, QRgb color) { FCanvas.Line(a.X, a.Y, b.X, b.Y, color); }
    // Draws segment after segment. With fewer than two points nothing is drawn.
    void Polyline(const std::vector<TModelPoint>& points, QRgb color)
    {
        for (std::size_t i = 1; i < points.size(); ++i)
            Line(points[i - 1], points[i], color);
    }
    // Joins the last point back to the first; a single point draws nothing.
    void ClosedPolyline(const std::vector<TModelPoint>& points, QRgb color)
    {
        Polyline(points, color);
        if (points.size() > 1)
            Line(points.back(), points.front(), color);
    }

private:
    TPixelCanvas FCanvas;
};

// Fills the button through the painter, whose pen is off, then outlines it pixel by pixel on the
// canvas. polygon is resized and refilled for each button.
void DrawCallButton(TShaftCanvas& canvas, QPainter& painter, QPolygon& polygon, const TCallButton& button)
{
    polygon.resize(static_cast<int>(button.Points.size()));
    for (std::size_t i = 0; i < button.Points.size(); ++i)
        polygon.setPoint(static_cast<int>(i), button.Points[i].X, button.Points[i].Y);
    painter.setBrush(QColor::fromRgb(button.Active ? CabinColor : InactiveCallColor));
    painter.drawPolygon(polygon);
    canvas.ClosedPolyline(button.Points, ShaftLineColor);
}

}  // namespace

QFont ShaftNumberFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(10);
    return font;
}

void PaintShaft(QImage& image, const TShaftPicture& picture, const QFont& numberFont)
{
    // A picture with no area leaves a null image.
    if (picture.Width < 1 || picture.Height < 1) {
        image = QImage();
        return;
    }
    // The image is reallocated only when its size or format differs, but it is cleared to the
    // background every time.
    if (image.size() != QSize(picture.Width, picture.Height) || image.format() != QImage::Format_RGB32)
        image = QImage(picture.Width, picture.Height, QImage::Format_RGB32);
    image.fill(ShaftBackgroundColor);

    TShaftCanvas canvas(image);
    canvas.FrameRect(picture.Frame, ShaftLineColor);
    // No stations means no sample, so only the frame shows.
    if (picture.Stations.empty())
        return;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(numberFont);
    painter.setPen(Qt::NoPen);
    QPolygon polygon;  // one for every button
    for (const TShaftStation& station : picture.Stations) {
        // The pen is on only for the number text and off again for the polygon fills, whose
        // outline comes from the canvas.
        painter.setPen(QColor::fromRgb(ShaftLineColor));
        painter.drawText(QRect(station.NumberAt.X, station.NumberAt.Y, ShaftCellSize, ShaftCellSize),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::number(station.Number));
        painter.setPen(Qt::NoPen);
        DrawCallButton(canvas, painter, polygon, station.CabinCall);
        DrawCallButton(canvas, painter, polygon, station.CallUp);
        DrawCallButton(canvas, painter, polygon, station.CallDown);
    }
    // Ended before the canvas draws the cabin, doors and arrow over the buttons.
    painter.end();

    if (picture.Cabin) {
        canvas.FillRect(*picture.Cabin, CabinColor);
        canvas.FrameRect(*picture.Cabin, ShaftLineColor);
    }
    if (picture.Doorway) {
        canvas.FillRect(*picture.Doorway, picture.DoorwayColor);
        canvas.FrameRect(*picture.Doorway, ShaftLineColor);
    }
    if (picture.ClosedDoor)
        canvas.Line(picture.ClosedDoor->From, picture.ClosedDoor->To, ShaftLineColor);
    canvas.Polyline(picture.Arrow, ShaftLineColor);
}

}  // namespace zentaro
