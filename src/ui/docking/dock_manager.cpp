/*
 * Keeps the registration record of each tool window and moves the layout between the dock frame
 * and the settings. RegisterDockForm records a window's initial site, size and visibility, then
 * docks it. LoadFromRegistry reads the side sizes, each window's own key and one zone value per
 * site. It lets the zones claim docked windows into tab groups, docks the remaining windows at
 * their stored sites, then sets each side's depth and the lengths along it. SaveToRegistry writes
 * the same values from the live layout, and RestoreDefaultLayout uses only the registration
 * records.
 */
#include "ui/docking/dock_manager.h"

#include "core/settings/registry_ex.h"
#include "ui/docking/base_dock_panel.h"
#include "ui/docking/dock_form.h"
#include "ui/docking/dock_zone.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>
#include <array>
#include <optional>

namespace zentaro {

namespace {

// The order in which side sizes are read and zones restored.
constexpr std::array<TDockSide, 4> kSideOrder{TDockSide::Top, TDockSide::Left, TDockSide::Right,
                                              TDockSide::Bottom};
// The order in which the centre panel's areas are scanned when the centre zone is saved; only
// areas that have groups are written.
constexpr std::array<Qt::DockWidgetArea, 4> kAreas{Qt::LeftDockWidgetArea, Qt::TopDockWidgetArea,
                                                   Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea};
// Written as the Align value of every window's key.
constexpr std::int32_t kAlignLeft = 3;

// "PanelLeftWidth", "PanelTopHeight", ...: the side's panel and the direction
// its size is measured in.
std::string SideSizeValueName(TDockSide side)
{
    return DockSiteName(TDockSite::Panel(side)).toStdString() +
           (DepthOrientation(side) == Qt::Horizontal ? "Width" : "Height");
}

// For example, the left panel gives "PanelLeftDockZone"; the centre gets the centre site's name
// followed by "DockZone".
std::string ZoneValueName(TDockSite panel) { return DockSiteName(panel).toStdString() + "DockZone"; }

QByteArray ToByteArray(const TRegBinary& data)
{
    // A byte-for-byte copy of the stored binary value into a Qt byte array for the zone decoder;
    // ToRegBinary below is the reverse copy.
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

TRegBinary ToRegBinary(const QByteArray& data)
{
    return TRegBinary(reinterpret_cast<const std::uint8_t*>(data.constData()),
                      reinterpret_cast<const std::uint8_t*>(data.constData()) + data.size());
}

// What the stored settings say about one registered window.
struct TFormPlan {
    TDockFormInitState* State = nullptr;
    // Defaults to docked, the same default used when the "Docked" value is missing.
    bool Docked = true;
    TDockSite Target = TDockSite::Center();
    bool Visible = false;
    // Once set, any later zone skips the window, so a name listed in two zones is placed only by
    // the first one read.
    bool Claimed = false;  // placed by a zone
};

// One tab group to place, from a zone.
struct TGroupPlacement {
    TDockSite Site = TDockSite::Center();
    // The area passed to DockForm for the group; for a side panel it is always that side's area,
    // because the load checks this.
    Qt::DockWidgetArea CenterArea = Qt::LeftDockWidgetArea;
    std::vector<TFormPlan*> Members;
    // An index into Members, not into the zone's name list. For example, names [A, B, C] with
    // current 2 and A not registered give Members [B, C] and Current 1.
    std::size_t Current = 0;
};

bool OnScreen(const QDockWidget& dock)
{
    const QWidget* host = dock.parentWidget();
    // True for a window that is not hidden, has a parent, and whose geometry overlaps the parent's
    // rectangle. The save uses this to tell which window of a tab group is actually shown.
    return !dock.isHidden() && host != nullptr && dock.geometry().intersects(host->rect());
}

}  // namespace

TDDockManager::TDDockManager(TDBaseDockPanel& baseDockPanel) : FBaseDockPanel(baseDockPanel) {}

TDDockManager::~TDDockManager() = default;

// For a RegistryKey of "Software\App", this gives "\Software\App\Dock"; each window's key hangs
// below it.
std::string TDDockManager::DockKey() const { return "\\" + RegistryKey + "\\Dock"; }

TDDockForm* TDDockManager::FindForm(const QString& registryName) const
{
    // A linear search by objectName that returns the first match.
    for (const auto& state : FDockFormInitStateList)
        if (state->Form->objectName() == registryName)
            return state->Form;
    return nullptr;
}

void TDDockManager::RegisterDockForm(TDDockForm& form, std::int32_t initWidth, std::int32_t initHeight,
                                     TDockSite initDockSite, bool initVisible)
{
    // The check compares addresses and runs before anything changes, so a second call leaves the
    // record, the sizes and the site as they were.
    for (const auto& state : FDockFormInitStateList)
        if (state->Form == &form)
            return;
    auto state = std::make_unique<TDockFormInitState>();
    state->DockSite = initDockSite;
    state->Width = initWidth;
    state->Height = initHeight;
    state->Form = &form;
    state->Visible = initVisible;
    FDockFormInitStateList.push_back(std::move(state));

    // All four sizes and Bounds start at the initial size, so a save before any load or any
    // showing still writes usable values.
    form.Sizes.LRDockWidth = initWidth;
    form.Sizes.TBDockHeight = initHeight;
    form.Sizes.UndockWidth = initWidth;
    form.Sizes.UndockHeight = initHeight;
    form.Sizes.Bounds = QRect(0, 0, initWidth, initHeight);
    form.setVisible(initVisible);
    FBaseDockPanel.DockForm(form, initDockSite);
}

void TDDockManager::LoadFromRegistry(TRegistryEx& registry)
{
    TDBaseDockPanel& frame = FBaseDockPanel;

    // 1. Side sizes, kept within the frame.
    registry.OpenKey(DockKey(), true);
    const QSize frameSize = frame.FrameSize();
    std::array<int, 4> remembered{};
    for (TDockSide side : kSideOrder) {
        // Worked case for a left side, with a frame width of 1000 and a remembered size of 250. A
        // stored 1400 is above the limit and becomes 500. A stored 40 is below the minimum of 100
        // and becomes 250. If the remembered size were 60, it would become 100.
        int size = registry.ReadIntegerWithDefault(SideSizeValueName(side), frame.RememberedSize(side));
        const int limit = DepthOrientation(side) == Qt::Horizontal ? frameSize.width() : frameSize.height();
        if (size > limit)
            size = limit / 2;
        // A side saved while squeezed comes back at its usual size.
        const int minimum = DepthOrientation(side) == Qt::Horizontal ? TDDockForm::MinimumWidth
                                                                      : TDDockForm::MinimumHeight;
        if (size < minimum)
            size = frame.RememberedSize(side) >= minimum ? frame.RememberedSize(side) : minimum;
        // Indexed by the side's enum value rather than by its place in kSideOrder; step 4 reads
        // the array back the same way.
        remembered[static_cast<std::size_t>(side)] = size;
    }

    // Zones that can be read; anything else leaves its windows to their sites.
    std::vector<std::pair<TDockSite, TDockZone>> zones;
    for (TDockSite panel : {TDockSite::Panel(TDockSide::Top), TDockSite::Panel(TDockSide::Left),
                            TDockSite::Panel(TDockSide::Right), TDockSite::Panel(TDockSide::Bottom),
                            TDockSite::Center()}) {
        const std::string name = ZoneValueName(panel);
        // A missing value, a read that throws, or data the decoder rejects (nullopt) all drop the
        // zone. Its windows then fall to their stored sites in step 3.
        if (!registry.ValueExists(name))
            continue;
        std::optional<TDockZone> zone;
        try {
            zone = DecodeDockZone(ToByteArray(registry.ReadBinaryData(name)));
        } catch (const ERegistryException&) {
            continue;
        }
        if (!zone)
            continue;
        const std::optional<TDockSide> side = panel.Side();
        // A side panel's zone is kept only if every area it holds is that side's own area. The
        // centre zone, having no side, accepts any area, and a zone with no areas passes.
        const bool fits = std::all_of(zone->Areas.begin(), zone->Areas.end(), [&](const TDockZoneArea& area) {
            return !side || area.Area == AreaOfSide(*side);
        });
        if (fits)
            zones.emplace_back(panel, std::move(*zone));
    }

    // 2. Each window's own values.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the size is QSize(), whose width and height are -1, and this only
    // shifts the default position.
    const QSize screenSize = screen != nullptr ? screen->geometry().size() : QSize();
    std::vector<TFormPlan> plans;
    plans.reserve(FDockFormInitStateList.size());
    for (const auto& state : FDockFormInitStateList) {
        TDDockForm& form = *state->Form;
        registry.OpenKey(DockKey() + "\\" + form.objectName().toStdString(), true);
        registry.ReadIntegerWithDefault("Orientation", 0);  // follows from the site; read to keep the key whole
        form.Sizes.TBDockHeight = registry.ReadIntegerWithDefault("TBDockHeight", state->Height);
        form.Sizes.LRDockWidth = registry.ReadIntegerWithDefault("LRDockWidth", state->Width);
        form.Sizes.UndockHeight = registry.ReadIntegerWithDefault("UndockHeight", state->Height);
        form.Sizes.UndockWidth = registry.ReadIntegerWithDefault("UndockWidth", state->Width);
        const std::int32_t width = registry.ReadIntegerWithDefault("Width", state->Width);
        const std::int32_t height = registry.ReadIntegerWithDefault("Height", state->Height);
        const std::int32_t top = registry.ReadIntegerWithDefault("Top", (screenSize.height() - state->Height) / 2);
        // The defaults centre the window on the primary screen. For example, a 300×300 window on a
        // 1920×1080 screen gets left 810 and top 390.
        const std::int32_t left = registry.ReadIntegerWithDefault("Left", (screenSize.width() - state->Width) / 2);
        // Negative stored sizes become 0; step 4 then refuses to use such a length.
        form.Sizes.Bounds = QRect(left, top, std::max(width, 0), std::max(height, 0));

        TFormPlan plan;
        plan.State = state.get();
        plan.Docked = registry.ReadBoolWithDefault("Docked", true);
        // A stored name that DockSiteFromName cannot parse falls back to the registered site.
        plan.Target = DockSiteFromName(QString::fromStdString(registry.ReadStringWithDefault(
                                           "TargetDockSite", DockSiteName(state->DockSite).toStdString())))
                          .value_or(state->DockSite);
        plan.Visible = registry.ReadBoolWithDefault("Visible", state->Visible);
        plans.push_back(plan);
    }

    // Returns a pointer into plans. Nothing is added to plans after this point, so the pointers
    // held by groups stay valid.
    auto findPlan = [&plans](const QString& name) -> TFormPlan* {
        for (TFormPlan& plan : plans)
            if (plan.State->Form->objectName() == name)
                return &plan;
        return nullptr;
    };

    // 3. Zones claim their windows, in the order top, left, right, bottom, centre.
    std::vector<TGroupPlacement> groups;
    for (const auto& [panel, zone] : zones) {
        const std::optional<TDockSide> side = panel.Side();
        for (const TDockZoneArea& area : zone.Areas) {
            for (const TDockZoneGroup& group : area.Groups) {
                TGroupPlacement placement;
                placement.CenterArea = area.Area;
                for (qsizetype i = 0; i < group.Names.size(); ++i) {
                    TFormPlan* plan = findPlan(group.Names[i]);
                    // A window that is not registered this time (the debug
                    // windows) or that floats is left out.
                    if (plan == nullptr || plan->Claimed || !plan->Docked)
                        continue;
                    plan->Claimed = true;
                    // Current is set only when the zone's current name survives the filtering;
                    // otherwise it stays 0, the first member kept.
                    if (i == group.Current)
                        placement.Current = placement.Members.size();
                    placement.Members.push_back(plan);
                }
                if (placement.Members.empty())
                    continue;
                // The centre zone always yields the centre site, and several members become the
                // side's tab set. A lone member keeps its stored target if that target lies on
                // this side, as a tab set or as a panel; otherwise it goes to the side's panel.
                if (!side)
                    placement.Site = TDockSite::Center();
                else if (placement.Members.size() > 1)
                    placement.Site = TDockSite::TabSet(*side);
                else if (placement.Members.front()->Target.Side() == side)
                    placement.Site = placement.Members.front()->Target;
                else
                    placement.Site = TDockSite::Panel(*side);
                groups.push_back(std::move(placement));
            }
        }
    }

    // The first member is docked at the group's site and area, and every other member is tabified
    // onto it, so the zone's order of tabs is kept.
    for (const TGroupPlacement& group : groups) {
        TDDockForm& front = *group.Members.front()->State->Form;
        frame.DockForm(front, group.Site, false, group.CenterArea);
        for (std::size_t i = 1; i < group.Members.size(); ++i)
            frame.TabifyForm(front, *group.Members[i]->State->Form);
    }
    for (TFormPlan& plan : plans) {
        TDDockForm& form = *plan.State->Form;
        if (plan.Claimed)
            continue;
        if (plan.Docked) {
            frame.DockForm(form, plan.Target);
        } else {
            // A floating window gets its home site back and stays closed
            // until it is asked for.
            form.hide();
            // Docking before floating lets the window's Site remember its home, which a later
            // re-dock and the next save rely on.
            frame.DockForm(form, plan.Target);
            frame.FloatForm(form, form.Sizes.Bounds);
        }
    }
    // Visibility is set only after everything is docked, and only for docked plans, so floating
    // windows stay hidden from the step above.
    for (TFormPlan& plan : plans)
        if (plan.Docked)
            plan.State->Form->setVisible(plan.Visible);
    for (const TGroupPlacement& group : groups) {
        TDDockForm& current = *group.Members[group.Current]->State->Form;
        // Only a group of two or more members whose current tab is visible needs bringing to the
        // front.
        if (group.Members.size() > 1 && !current.isHidden())
            frame.BringToFront(current);
    }

    // 4. Sizes: each side's depth, then the windows' lengths along the side.
    QMainWindow& mainWindow = frame.MainWindow();
    for (TDockSide side : kSideOrder) {
        const int size = remembered[static_cast<std::size_t>(side)];
        // The side's size becomes the remembered size before it is applied, so the next save
        // writes the checked value.
        frame.SetRememberedSize(side, size);
        frame.ApplySideSize(side, size);

        QList<QDockWidget*> fronts;
        QList<int> lengths;
        // Collects one window per visible tab group that is docked in the main window on this
        // side. A window is skipped when it or any of its tab partners is already collected. Its
        // length is the stored height along a vertical side, otherwise the stored width.
        auto addFront = [&](TDDockForm& form) {
            if (form.isHidden() || form.isFloating() || form.parentWidget() != &mainWindow ||
                mainWindow.dockWidgetArea(&form) != AreaOfSide(side) || fronts.contains(&form))
                return;
            for (QDockWidget* other : mainWindow.tabifiedDockWidgets(&form))
                if (fronts.contains(other))
                    return;
            fronts.append(&form);
            lengths.append(AlongOrientation(side) == Qt::Vertical ? form.Sizes.Bounds.height()
                                                                  : form.Sizes.Bounds.width());
        };
        // Groups go first so that a group's current tab stands for it; the loop over plans then
        // picks up windows that no zone claimed.
        for (const TGroupPlacement& group : groups)
            addFront(*group.Members[group.Current]->State->Form);
        for (const TFormPlan& plan : plans)
            addFront(*plan.State->Form);
        const bool usable = std::all_of(lengths.begin(), lengths.end(), [](int length) { return length > 0; });
        // resizeDocks runs only with two or more windows and every length positive. A single
        // window fills the side anyway, and a zero length from bad stored bounds would distort the
        // others.
        if (fronts.size() > 1 && usable)
            mainWindow.resizeDocks(fronts, lengths, AlongOrientation(side));
    }
}

void TDDockManager::RestoreDefaultLayout()
{
    TDBaseDockPanel& frame = FBaseDockPanel;
    // Every window is hidden first, so re-docking happens without visible windows jumping and
    // stale visibility does not carry over.
    for (const auto& state : FDockFormInitStateList)
        state->Form->hide();
    frame.SetDefaultRememberedSizes();
    // Registration order, as at the first start: each window goes to the end
    // of its site, a tab set's windows join the set's first one.
    for (const auto& state : FDockFormInitStateList) {
        TDDockForm& form = *state->Form;
        form.Sizes.LRDockWidth = state->Width;
        form.Sizes.TBDockHeight = state->Height;
        form.Sizes.UndockWidth = state->Width;
        form.Sizes.UndockHeight = state->Height;
        form.Sizes.Bounds = QRect(0, 0, state->Width, state->Height);
        // Sizes are reset to the registered ones before docking, so the frame places each window
        // with its initial size.
        frame.DockForm(form, state->DockSite);
    }
    for (const auto& state : FDockFormInitStateList)
        state->Form->setVisible(state->Visible);
    for (TDockSide side : kSideOrder)
        frame.ApplySideSize(side, frame.RememberedSize(side));
}

void TDDockManager::SaveToRegistry(TRegistryEx& registry)
{
    TDBaseDockPanel& frame = FBaseDockPanel;
    QMainWindow& mainWindow = frame.MainWindow();

    // 1. Each window's own values.
    for (const auto& state : FDockFormInitStateList) {
        TDDockForm& form = *state->Form;
        const bool docked = form.IsDocked();
        // A floating window is saved with the site it last had and no side, so only its floating
        // size changes and its orientation is 0.
        const TDockSite site = docked ? frame.CurrentSite(form) : form.Site();
        const std::optional<TDockSide> side = docked ? site.Side() : std::nullopt;
        // A closed window or a tab behind another has no geometry worth keeping.
        if (form.isFloating() ? form.isVisible() : OnScreen(form)) {
            // Which size is updated depends on where the window is: floating updates the undock
            // size, left or right updates the width, and top or bottom updates the height. A
            // window docked in the centre has no side and updates only Bounds.
            form.Sizes.Bounds = form.geometry();
            if (form.isFloating()) {
                form.Sizes.UndockWidth = form.width();
                form.Sizes.UndockHeight = form.height();
            } else if (side == TDockSide::Left || side == TDockSide::Right) {
                form.Sizes.LRDockWidth = form.width();
            } else if (side == TDockSide::Top || side == TDockSide::Bottom) {
                form.Sizes.TBDockHeight = form.height();
            }
        }
        // 0 when the window floats or is in the centre, 2 when the side's depth is horizontal, and
        // 1 when it is vertical.
        std::int32_t orientation = 0;
        if (side)
            orientation = DepthOrientation(*side) == Qt::Horizontal ? 2 : 1;

        registry.OpenKey(DockKey() + "\\" + form.objectName().toStdString(), true);
        registry.WriteBool("Visible", !form.isHidden());
        registry.WriteInteger("LRDockWidth", form.Sizes.LRDockWidth);
        registry.WriteInteger("TBDockHeight", form.Sizes.TBDockHeight);
        registry.WriteInteger("UndockWidth", form.Sizes.UndockWidth);
        registry.WriteInteger("UndockHeight", form.Sizes.UndockHeight);
        registry.WriteInteger("Width", form.Sizes.Bounds.width());
        registry.WriteInteger("Height", form.Sizes.Bounds.height());
        registry.WriteInteger("Top", form.Sizes.Bounds.top());
        registry.WriteInteger("Left", form.Sizes.Bounds.left());
        registry.WriteInteger("Orientation", orientation);
        registry.WriteBool("Docked", docked);
        // TargetDockSite is written only for a docked window. A floating window's key keeps
        // whatever value it already had, and without one the load uses the registered site.
        if (docked)
            registry.WriteString("TargetDockSite", DockSiteName(site).toStdString());
        registry.WriteInteger("Align", kAlignLeft);
    }

    // The arrangement of one dock area of a host: visible groups in their
    // order along the area, then the closed windows, those of one tab set
    // together.
    auto zoneArea = [&](QMainWindow& host, Qt::DockWidgetArea area) {
        TDockZoneArea result;
        result.Area = area;
        std::vector<TDDockForm*> forms;
        for (const auto& state : FDockFormInitStateList) {
            TDDockForm* form = state->Form;
            if (form->IsDocked() && form->parentWidget() == &host && host.dockWidgetArea(form) == area)
                forms.push_back(form);
        }
        const bool vertical = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        std::vector<std::pair<int, TDockZoneGroup>> shown;
        std::vector<std::pair<TDockSite, TDockZoneGroup>> closed;
        std::vector<TDDockForm*> done;
        // Each visible window not yet grouped starts a group of itself and its tabified partners,
        // hidden partners included, in registration order. The member that is on screen becomes
        // Current, and its top edge (left or right area) or left edge (otherwise) sets the group's
        // position.
        for (TDDockForm* form : forms) {
            if (form->isHidden() || std::find(done.begin(), done.end(), form) != done.end())
                continue;
            const QList<QDockWidget*> partners = host.tabifiedDockWidgets(form);
            TDockZoneGroup group;
            int position = 0;
            for (TDDockForm* member : forms) {
                if (member != form && !partners.contains(member))
                    continue;
                done.push_back(member);
                if (OnScreen(*member)) {
                    group.Current = static_cast<std::int32_t>(group.Names.size());
                    position = vertical ? member->geometry().top() : member->geometry().left();
                }
                group.Names.append(member->objectName());
            }
            shown.emplace_back(position, std::move(group));
        }
        // Windows left over are hidden and have no visible partner. Those of the same tab set
        // share one group, and every other window gets a group of its own, so a load re-forms the
        // same tab sets.
        for (TDDockForm* form : forms) {
            if (std::find(done.begin(), done.end(), form) != done.end())
                continue;
            const TDockSite formSite = form->Site();
            auto same = std::find_if(closed.begin(), closed.end(), [formSite](const auto& entry) {
                return formSite.IsTabSet() && entry.first == formSite;
            });
            if (same != closed.end()) {
                same->second.Names.append(form->objectName());
            } else {
                TDockZoneGroup group;
                group.Names.append(form->objectName());
                closed.emplace_back(formSite, std::move(group));
            }
        }
        // The sort is stable, so groups at equal positions keep their registration order. For
        // example, A at top 0 and the tab pair B, C with C shown at top 300 give [A], then [B, C]
        // with Current 1.
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& entry : shown)
            result.Groups.push_back(std::move(entry.second));
        for (auto& entry : closed)
            result.Groups.push_back(std::move(entry.second));
        return result;
    };

    // 2. Side sizes and zones.
    registry.OpenKey(DockKey(), true);
    // The remembered size is what the user chose; a side squeezed by a small
    // window at exit does not count.
    for (TDockSide side : kSideOrder)
        registry.WriteInteger(SideSizeValueName(side), frame.RememberedSize(side));
    // Each side's zone holds exactly one area, the side's own, which is what the load's check on
    // areas requires.
    for (TDockSide side : kSideOrder) {
        TDockZone zone;
        zone.Areas.push_back(zoneArea(mainWindow, AreaOfSide(side)));
        registry.WriteBinaryData(ZoneValueName(TDockSite::Panel(side)), ToRegBinary(EncodeDockZone(zone)));
    }
    TDockZone center;
    // The centre zone lists the centre panel's non-empty areas in kAreas order. If no window is
    // docked there, an empty zone is still written.
    for (Qt::DockWidgetArea area : kAreas) {
        TDockZoneArea arranged = zoneArea(frame.CenterPanel(), area);
        if (!arranged.Groups.empty())
            center.Areas.push_back(std::move(arranged));
    }
    registry.WriteBinaryData(ZoneValueName(TDockSite::Center()), ToRegBinary(EncodeDockZone(center)));
}

}  // namespace zentaro
