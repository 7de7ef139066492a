/*
 * Holds the fixed table of tool windows the main window registers: for each one, its registry
 * name, its initial width and height in pixels, its initial dock site, whether it starts visible,
 * and whether it exists only in debug mode. The order of the table counts, because the default
 * layout docks the windows in this order.
 */
#pragma once

#include "ui/docking/dock_site.h"

#include <array>
#include <cstdint>

namespace zentaro {

// How the main window registers its tool windows, in registration order.
struct TDockFormRegistration {
    const char* RegistryName;
    std::int32_t Width;
    std::int32_t Height;
    TDockSite DockSite;
    bool Visible;
    bool DebugOnly;  // registered only when debug mode is on at start-up
};

// Each Panel or Center entry starts visible and each TabSet entry starts hidden. AnalyseForm is
// the first left tab-set entry, so in the default layout FloorInfoForm, RideHistoryForm and
// CommTestForm join its tabs. The three debug-only entries come last.
inline constexpr std::array<TDockFormRegistration, 12> kDockFormRegistrations{{
    {"CardParametersForm", 200, 200, TDockSite::Panel(TDockSide::Bottom), true, false},
    {"SignalHistoryForm", 200, 300, TDockSite::Center(), true, false},
    {"GraphicModelForm", 100, 400, TDockSite::Panel(TDockSide::Right), true, false},
    {"ErrorCodeOptions", 300, 300, TDockSite::Panel(TDockSide::Bottom), true, false},
    {"EventListForm", 200, 300, TDockSite::Panel(TDockSide::Bottom), true, false},
    {"AnalyseForm", 220, 300, TDockSite::TabSet(TDockSide::Left), false, false},
    {"FloorInfoForm", 300, 300, TDockSite::TabSet(TDockSide::Left), false, false},
    {"RideHistoryForm", 300, 300, TDockSite::TabSet(TDockSide::Left), false, false},
    {"SignalOptionsForm", 300, 300, TDockSite::TabSet(TDockSide::Right), false, false},
    {"CommTestForm", 500, 300, TDockSite::TabSet(TDockSide::Left), false, true},
    {"GroupControlFrameListForm", 500, 300, TDockSite::TabSet(TDockSide::Bottom), false, true},
    {"DebugForm", 200, 200, TDockSite::TabSet(TDockSide::Bottom), false, true},
}};

}  // namespace zentaro
