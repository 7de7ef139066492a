#pragma once

#include <QString>
#include <Qt>

#include <array>
#include <optional>

namespace zentaro {

// What happened to a docked tool window; drives the collapse and expand rules.
enum class TDockPanelAction { dpaUndock = 0, dpaDock = 1, dpaClose = 2, dpaShow = 3 };

// The four edges of the frame around the central area.
enum class TDockSide { Left, Top, Right, Bottom };

inline constexpr std::array<TDockSide, 4> kDockSides{TDockSide::Left, TDockSide::Top, TDockSide::Right,
                                                     TDockSide::Bottom};

// The places a tool window can be docked into. The names stored in the
// settings are the ones DockSiteName gives.
enum class TDockSite {
    PanelCenter,
    PanelLeft,
    PanelTop,
    PanelRight,
    PanelBottom,
    DockTabSetLeft,
    DockTabSetTop,
    DockTabSetRight,
    DockTabSetBottom,
};

QString DockSiteName(TDockSite site);
// nullopt for a name that is no dock site (a foreign or damaged value).
std::optional<TDockSite> DockSiteFromName(const QString& name);

bool IsTabSet(TDockSite site);
// nullopt for the centre.
std::optional<TDockSide> SideOfSite(TDockSite site);
TDockSite PanelOfSide(TDockSide side);
TDockSite TabSetOfSide(TDockSide side);

Qt::DockWidgetArea AreaOfSide(TDockSide side);
std::optional<TDockSide> SideOfArea(Qt::DockWidgetArea area);
// The direction in which a side's size is measured: width for left and right.
Qt::Orientation DepthOrientation(TDockSide side);

}  // namespace zentaro
