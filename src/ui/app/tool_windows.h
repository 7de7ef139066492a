#pragma once

#include "ui/docking/dock_form.h"
#include "ui/docking/dock_site.h"

#include <array>
#include <cstdint>
#include <vector>

class QWidget;

namespace zentaro {

// The dockable tool windows the main window hosts. Their contents belong to
// the windows' own code; until a window has its own class it is an empty
// dockable window with its caption and registry name.
// Thread: the main thread.
struct TToolWindows {
    TDDockForm* CardParameters = nullptr;
    TDDockForm* SignalHistory = nullptr;
    TDDockForm* GraphicModel = nullptr;
    TDDockForm* EventOptions = nullptr;
    TDDockForm* EventList = nullptr;
    TDDockForm* Analyse = nullptr;
    TDDockForm* FloorInfo = nullptr;
    TDDockForm* RideHistory = nullptr;
    TDDockForm* SignalOptions = nullptr;
    TDDockForm* CommTest = nullptr;
    TDDockForm* GroupControlFrameList = nullptr;
    TDDockForm* Debug = nullptr;
    TDDockForm* Find = nullptr;

    // Creates every window of kToolWindows, hidden, owned by parent.
    static TToolWindows Create(QWidget* parent);
};

// The menu that holds a view command; its tool bar is the tool bar of the
// same name.
enum class TCommandMenu { View, Settings };

// The command that shows a tool window.
struct TViewCommand {
    const char* Name;      // object name of the action
    const char* Caption;
    const char* Shortcut;  // portable text ("Ctrl+1"), empty for none
    TCommandMenu Menu;
    int MenuPlace;         // 1, 2, ...: order among the menu's view commands
    int ToolBarPlace;      // 1, 2, ...: order on the menu's tool bar; 0: not there
};

// Everything the main window knows about one tool window.
struct TToolWindowInfo {
    TDDockForm* TToolWindows::*Form;
    const char* Caption;
    const char* RegistryName;  // object name, and the window's key in the settings
    TDockSite DockSite;        // where it goes when nothing is stored
    std::int32_t Width;
    std::int32_t Height;
    bool Visible;              // when nothing is stored
    // Registered only when debug mode is on at start-up; its command is
    // offered only while debug mode is on.
    bool DebugOnly;
    TViewCommand Command;
};

// In creation and registration order. A row: the window (member, caption,
// registry name), its placement when nothing is stored (site, width, height,
// visible, debug-only) and its view command (name, caption, shortcut, menu,
// place in the menu, place on the tool bar).
inline constexpr auto kToolWindows = std::to_array<TToolWindowInfo>({
    {&TToolWindows::CardParameters, "Parametry karty", "CardParametersForm",
     TDockSite::Panel(TDockSide::Bottom), 200, 200, true, false,
     {"AViewCardParameters", "&Parametry karty", "Ctrl+6", TCommandMenu::View, 5, 4}},
    {&TToolWindows::SignalHistory, "Průběhy signálů", "SignalHistoryForm",
     TDockSite::Center(), 200, 300, true, false,
     {"AViewSignalHistory", "Prů&běhy signálů", "Ctrl+1", TCommandMenu::View, 1, 1}},
    {&TToolWindows::GraphicModel, "Grafický model", "GraphicModelForm",
     TDockSite::Panel(TDockSide::Right), 100, 400, true, false,
     {"AViewGraphicModel", "&Grafický model", "Ctrl+2", TCommandMenu::View, 2, 3}},
    {&TToolWindows::EventOptions, "Nastavení událostí", "ErrorCodeOptions",
     TDockSite::Panel(TDockSide::Bottom), 300, 300, true, false,
     {"AViewEventOptions", "N&astavení událostí", "", TCommandMenu::Settings, 2, 2}},
    {&TToolWindows::EventList, "Události", "EventListForm",
     TDockSite::Panel(TDockSide::Bottom), 200, 300, true, false,
     {"AViewEventList", "&Události", "Ctrl+5", TCommandMenu::View, 4, 2}},
    {&TToolWindows::Analyse, "Přehledy", "AnalyseForm",
     TDockSite::TabSet(TDockSide::Left), 220, 300, false, false,
     {"AViewAnalyse", "Př&ehledy", "Ctrl+3", TCommandMenu::View, 3, 5}},
    {&TToolWindows::FloorInfo, "Statistiky stanic", "FloorInfoForm",
     TDockSite::TabSet(TDockSide::Left), 300, 300, false, false,
     {"AViewFloorInfo", "&Statistiky stanic", "Ctrl+7", TCommandMenu::View, 6, 6}},
    {&TToolWindows::RideHistory, "Historie jízd", "RideHistoryForm",
     TDockSite::TabSet(TDockSide::Left), 300, 300, false, false,
     {"AViewRideHistory", "H&istorie jízd", "Ctrl+8", TCommandMenu::View, 7, 7}},
    // Beside the chart it edits, not over the graphic model on the right.
    {&TToolWindows::SignalOptions, "Nastavení signálů", "SignalOptionsForm",
     TDockSite::TabSet(TDockSide::Left), 300, 300, false, false,
     {"AViewSignalOptions", "&Nastavení signálů", "", TCommandMenu::Settings, 1, 1}},
    {&TToolWindows::CommTest, "Sledování komunikace", "CommTestForm",
     TDockSite::TabSet(TDockSide::Left), 500, 300, false, true,
     {"AViewA5FrameList", "Sledování &komunikace", "Ctrl+4", TCommandMenu::View, 9, 0}},
    {&TToolWindows::GroupControlFrameList, "Rámce skupinového řízení", "GroupControlFrameListForm",
     TDockSite::TabSet(TDockSide::Bottom), 500, 300, false, true,
     {"AViewGroupControlFrameList", "&Rámce skupinového řízení", "", TCommandMenu::View, 8, 0}},
    {&TToolWindows::Debug, "Ladící okno", "DebugForm",
     TDockSite::TabSet(TDockSide::Bottom), 200, 200, false, true,
     {"AViewDebug", "&Ladící okno", "", TCommandMenu::View, 10, 0}},
    {&TToolWindows::Find, "Hledat", "FindForm",
     TDockSite::Panel(TDockSide::Bottom), 500, 250, false, false,
     {"AViewFind", "&Hledat", "Ctrl+F", TCommandMenu::View, 11, 0}},
});

// The tool windows whose commands a menu lists, or its tool bar shows, in
// that order.
std::vector<const TToolWindowInfo*> ViewCommandsOf(TCommandMenu menu, bool onToolBar);

}  // namespace zentaro
