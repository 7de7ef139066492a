#include "ui/docking/dock_site.h"

namespace zentaro {

namespace {

struct TSiteName {
    TDockSite Site;
    const char* Name;
};

constexpr std::array<TSiteName, 9> kSiteNames{{
    {TDockSite::PanelCenter, "PanelCenter"},
    {TDockSite::PanelLeft, "PanelLeft"},
    {TDockSite::PanelTop, "PanelTop"},
    {TDockSite::PanelRight, "PanelRight"},
    {TDockSite::PanelBottom, "PanelBottom"},
    {TDockSite::DockTabSetLeft, "DockTabSetLeft"},
    {TDockSite::DockTabSetTop, "DockTabSetTop"},
    {TDockSite::DockTabSetRight, "DockTabSetRight"},
    {TDockSite::DockTabSetBottom, "DockTabSetBottom"},
}};

}  // namespace

QString DockSiteName(TDockSite site)
{
    for (const TSiteName& entry : kSiteNames)
        if (entry.Site == site)
            return QString::fromLatin1(entry.Name);
    return {};
}

std::optional<TDockSite> DockSiteFromName(const QString& name)
{
    for (const TSiteName& entry : kSiteNames)
        if (name == QLatin1String(entry.Name))
            return entry.Site;
    return std::nullopt;
}

bool IsTabSet(TDockSite site)
{
    return site == TDockSite::DockTabSetLeft || site == TDockSite::DockTabSetTop ||
           site == TDockSite::DockTabSetRight || site == TDockSite::DockTabSetBottom;
}

std::optional<TDockSide> SideOfSite(TDockSite site)
{
    switch (site) {
    case TDockSite::PanelLeft:
    case TDockSite::DockTabSetLeft:
        return TDockSide::Left;
    case TDockSite::PanelTop:
    case TDockSite::DockTabSetTop:
        return TDockSide::Top;
    case TDockSite::PanelRight:
    case TDockSite::DockTabSetRight:
        return TDockSide::Right;
    case TDockSite::PanelBottom:
    case TDockSite::DockTabSetBottom:
        return TDockSide::Bottom;
    case TDockSite::PanelCenter:
        break;
    }
    return std::nullopt;
}

TDockSite PanelOfSide(TDockSide side)
{
    switch (side) {
    case TDockSide::Left:
        return TDockSite::PanelLeft;
    case TDockSide::Top:
        return TDockSite::PanelTop;
    case TDockSide::Right:
        return TDockSite::PanelRight;
    case TDockSide::Bottom:
        break;
    }
    return TDockSite::PanelBottom;
}

TDockSite TabSetOfSide(TDockSide side)
{
    switch (side) {
    case TDockSide::Left:
        return TDockSite::DockTabSetLeft;
    case TDockSide::Top:
        return TDockSite::DockTabSetTop;
    case TDockSide::Right:
        return TDockSite::DockTabSetRight;
    case TDockSide::Bottom:
        break;
    }
    return TDockSite::DockTabSetBottom;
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
    default:
        break;
    }
    return std::nullopt;
}

Qt::Orientation DepthOrientation(TDockSide side)
{
    return side == TDockSide::Left || side == TDockSide::Right ? Qt::Horizontal : Qt::Vertical;
}

}  // namespace zentaro
