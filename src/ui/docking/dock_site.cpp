/*
 * Maps dock sites to and from their settings names through one nine-entry table. It also maps the
 * four frame sides to Qt dock areas and to the orientations of a side's depth and of its row of
 * windows. Both name lookups scan the same table, so each name and its site are paired in one
 * place.
 */
#include "ui/docking/dock_site.h"

namespace zentaro {

namespace {

struct TSiteName {
    TDockSite Site;
    const char* Name;
};

// Each site the TDockSite factories can build (the centre, and a panel and a tab set per side)
// appears here once. A lookup in either direction returns the entry that matches.
constexpr std::array<TSiteName, 9> kSiteNames{{
    {TDockSite::Center(), "PanelCenter"},
    {TDockSite::Panel(TDockSide::Left), "PanelLeft"},
    {TDockSite::Panel(TDockSide::Top), "PanelTop"},
    {TDockSite::Panel(TDockSide::Right), "PanelRight"},
    {TDockSite::Panel(TDockSide::Bottom), "PanelBottom"},
    {TDockSite::TabSet(TDockSide::Left), "DockTabSetLeft"},
    {TDockSite::TabSet(TDockSide::Top), "DockTabSetTop"},
    {TDockSite::TabSet(TDockSide::Right), "DockTabSetRight"},
    {TDockSite::TabSet(TDockSide::Bottom), "DockTabSetBottom"},
}};

}  // namespace

QString DockSiteName(TDockSite site)
{
    for (const TSiteName& entry : kSiteNames)
        if (entry.Site == site)
            return QString::fromLatin1(entry.Name);
    // An empty string for a site that has no entry in the table.
    return {};
}

std::optional<TDockSite> DockSiteFromName(const QString& name)
{
    for (const TSiteName& entry : kSiteNames)
        if (name == QLatin1String(entry.Name))
            return entry.Site;
    return std::nullopt;
}

Qt::DockWidgetArea AreaOfSide(TDockSide side)
{
    switch (side) {
    case TDockSide::Left:
        return Qt::LeftDockWidgetArea;
    case TDockSide::Top:
        return Qt::TopDockWidgetArea;
    case TDockSide::Right:
        return Qt::RightDockWidgetArea;
    case TDockSide::Bottom:
        // Bottom leaves the switch so that the function returns on every path, including for a
        // value outside the four sides.
        break;
    }
    return Qt::BottomDockWidgetArea;
}

std::optional<TDockSide> SideOfArea(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::LeftDockWidgetArea:
        return TDockSide::Left;
    case Qt::TopDockWidgetArea:
        return TDockSide::Top;
    case Qt::RightDockWidgetArea:
        return TDockSide::Right;
    case Qt::BottomDockWidgetArea:
        return TDockSide::Bottom;
    // Combined areas, such as Left and Right together, and the no-area and all-areas values have
    // no single side.
    default:
        break;
    }
    return std::nullopt;
}

Qt::Orientation DepthOrientation(TDockSide side)
{
    return side == TDockSide::Left || side == TDockSide::Right ? Qt::Horizontal : Qt::Vertical;
}

Qt::Orientation AlongOrientation(TDockSide side)
{
    return DepthOrientation(side) == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
}

}  // namespace zentaro
