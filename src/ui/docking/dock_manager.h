#pragma once

#include "ui/docking/dock_site.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentaro {

class TDBaseDockPanel;
class TDDockForm;
class TRegistryEx;

// Registration record of one tool window.
struct TDockFormInitState {
    TDockSite DockSite = TDockSite::Center();  // initial dock site
    std::int32_t Width = 0;                    // initial width in pixels
    std::int32_t Height = 0;                   // initial height in pixels
    TDDockForm* Form = nullptr;                // not owned
    bool Visible = false;                      // initially visible
};

// Knows every tool window with its initial placement; restores the layout
// from the settings at start-up and saves it at shutdown.
//
// Settings, below RegistryKey + "\Dock": the side sizes ("PanelLeftWidth",
// ...), one zone value per dock site ("PanelLeftDockZone", ...) holding the
// site's arrangement (which windows, in what order, which share tabs), and
// one key per window with its visibility, sizes, bounds and site.
// Thread: the main thread.
class TDDockManager {
public:
    explicit TDDockManager(TDBaseDockPanel& baseDockPanel);
    ~TDDockManager();
    TDDockManager(const TDDockManager&) = delete;
    TDDockManager& operator=(const TDDockManager&) = delete;

    TDBaseDockPanel& BaseDockPanel() const { return FBaseDockPanel; }

    // Settings key of the application, e.g. "Software\Korvel\Zentaro".
    std::string RegistryKey;

    // Records the window and docks it into its initial site with its initial
    // visibility; the main window becomes its owner. Registering a window
    // twice is ignored.
    void RegisterDockForm(TDDockForm& form, std::int32_t initWidth, std::int32_t initHeight,
                          TDockSite initDockSite, bool initVisible);
    const std::vector<std::unique_ptr<TDockFormInitState>>& DockFormInitStateList() const
    {
        return FDockFormInitStateList;
    }
    TDDockForm* FindForm(const QString& registryName) const;

    // Call once after registering and setting the remembered side sizes. With
    // nothing stored every window goes to its registered site, size and
    // visibility; stored data that cannot be used falls back to that too.
    void LoadFromRegistry(TRegistryEx& registry);
    // Every window back to its registered site, size and visibility, the
    // sides at their default sizes: the layout of the first start.
    void RestoreDefaultLayout();
    // Call while the main window is still shown, before the windows go.
    void SaveToRegistry(TRegistryEx& registry);

private:
    std::string DockKey() const;

    TDBaseDockPanel& FBaseDockPanel;
    std::vector<std::unique_ptr<TDockFormInitState>> FDockFormInitStateList;
};

}  // namespace zentaro
