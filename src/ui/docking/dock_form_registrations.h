#pragma once

#include <array>
#include <cstdint>

namespace zentaro {

// How the main window registers its tool windows, in registration order.
struct TDockFormRegistration {
    const char* RegistryName;
    std::int32_t Width;
    std::int32_t Height;
    const char* DockSite;
    bool Visible;
    bool DebugOnly;  // registered only when debug mode is on at start-up
};

inline constexpr std::array<TDockFormRegistration, 12> kDockFormRegistrations{{
    {"CardParametersForm", 200, 200, "PanelBottom", true, false},
    {"SignalHistoryForm", 200, 300, "PanelCenter", true, false},
    {"GraphicModelForm", 100, 400, "PanelRight", true, false},
    {"ErrorCodeOptions", 300, 300, "PanelBottom", true, false},
    {"EventListForm", 200, 300, "PanelBottom", true, false},
    {"AnalyseForm", 220, 300, "DockTabSetLeft", false, false},
    {"FloorInfoForm", 300, 300, "DockTabSetLeft", false, false},
    {"RideHistoryForm", 300, 300, "DockTabSetLeft", false, false},
    {"SignalOptionsForm", 300, 300, "DockTabSetRight", false, false},
    {"CommTestForm", 500, 300, "DockTabSetLeft", false, true},
    {"GroupControlFrameListForm", 500, 300, "DockTabSetBottom", false, true},
    {"DebugForm", 200, 200, "DockTabSetBottom", false, true},
}};

}  // namespace zentaro
