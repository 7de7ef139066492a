#pragma once

#include <QByteArray>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentaro {

// Windows tabbed together at one place of a dock area, in tab order.
struct TDockZoneGroup {
    std::int32_t Current = 0;  // index of the tab in front
    QStringList Names;         // registry names of the windows
};

// The arrangement of one dock area: its groups from the area's start (top or
// left) to its end.
struct TDockZoneArea {
    Qt::DockWidgetArea Area = Qt::LeftDockWidgetArea;
    std::vector<TDockZoneGroup> Groups;
};

// The arrangement stored in one dock site's zone value. A side holds one area;
// the centre, which is a dock host of its own, may hold all four of its areas.
struct TDockZone {
    std::vector<TDockZoneArea> Areas;

    bool operator==(const TDockZone& other) const;
};

inline bool operator==(const TDockZoneGroup& a, const TDockZoneGroup& b)
{
    return a.Current == b.Current && a.Names == b.Names;
}
inline bool operator==(const TDockZoneArea& a, const TDockZoneArea& b)
{
    return a.Area == b.Area && a.Groups == b.Groups;
}
inline bool TDockZone::operator==(const TDockZone& other) const { return Areas == other.Areas; }

QByteArray EncodeDockZone(const TDockZone& zone);
// nullopt for anything EncodeDockZone did not write: foreign, truncated or
// damaged data must leave the registered placement in force.
std::optional<TDockZone> DecodeDockZone(const QByteArray& data);

}  // namespace zentaro
