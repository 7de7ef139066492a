#pragma once

#include "ui/chart/chart_geometry.h"

namespace zentaro {

// A view of the chart with the page its zoom gives: name column 170, data
// columns 170 .. width - 1, the axis band at the bottom of height.
inline TChartGeometry ChartView(float zoom, int first, int count, int width = 770, int height = 300)
{
    TChartGeometry g;
    g.Width = width;
    g.Height = height;
    g.SignalTextWidth = 170;
    g.Zoom = zoom;
    g.First = first;
    g.Page = static_cast<int>((width - 170) / static_cast<double>(zoom));
    g.Count = count;
    return g;
}

}  // namespace zentaro
