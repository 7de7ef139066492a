#pragma once

#include "ui/docking/dock_form.h"

#include <QString>

#include <array>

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

    // In registration order.
    std::array<TDDockForm*, 12> All() const
    {
        return {CardParameters, SignalHistory, GraphicModel, EventOptions, EventList, Analyse,
                FloorInfo,      RideHistory,   SignalOptions, CommTest,    GroupControlFrameList, Debug};
    }

    // Creates every window, owned by parent.
    static TToolWindows Create(QWidget* parent);
};

}  // namespace zentaro
