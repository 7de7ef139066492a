// First start, the centre window, and the collapse and expand rules of the sides.
#include "dock_test_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>

#include <array>
#include <map>

namespace zentaro::test {
namespace {

// One row of the first-start table: the site a window is registered to and whether it starts
// shown.
struct TExpectedPlace {
    const char* Name;
    TDockSite Site;
    bool Visible;
};

TEST(DockFirstStart, EveryWindowGoesToItsRegisteredSiteWithItsVisibility)
{
    // An empty store stands for the first start, so every window takes its registered defaults.
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();

    const TExpectedPlace expected[] = {
        {"CardParametersForm", TDockSite::Panel(TDockSide::Bottom), true},
        {"SignalHistoryForm", TDockSite::Center(), true},
        {"GraphicModelForm", TDockSite::Panel(TDockSide::Right), true},
        {"ErrorCodeOptions", TDockSite::Panel(TDockSide::Bottom), true},
        {"EventListForm", TDockSite::Panel(TDockSide::Bottom), true},
        {"AnalyseForm", TDockSite::TabSet(TDockSide::Left), false},
        {"FloorInfoForm", TDockSite::TabSet(TDockSide::Left), false},
        {"RideHistoryForm", TDockSite::TabSet(TDockSide::Left), false},
        {"SignalOptionsForm", TDockSite::TabSet(TDockSide::Left), false},
        {"CommTestForm", TDockSite::TabSet(TDockSide::Left), false},
        {"GroupControlFrameListForm", TDockSite::TabSet(TDockSide::Bottom), false},
        {"DebugForm", TDockSite::TabSet(TDockSide::Bottom), false},
        {"FindForm", TDockSite::Panel(TDockSide::Bottom), false},
    };
    for (const TExpectedPlace& e : expected) {
        // Tags any failure inside the loop with the window's name.
        SCOPED_TRACE(e.Name);
        TDDockForm& form = w.Form(e.Name);
        EXPECT_EQ(form.Site(), e.Site);
        EXPECT_EQ(form.isHidden(), !e.Visible);
        EXPECT_FALSE(form.isFloating());
        EXPECT_EQ(form.windowTitle(), QString::fromLatin1(e.Name));
        // Side() returns nothing for the centre site, so centre windows are checked against the
        // centre panel instead of a dock area.
        if (const auto side = e.Site.Side())
            EXPECT_EQ(w.Area(e.Name), AreaOfSide(*side));
        else
            EXPECT_TRUE(w.InCenter(e.Name));
    }

    // The three bottom windows sit side by side in registration order.
    EXPECT_FALSE(w.Tabbed("CardParametersForm", "ErrorCodeOptions"));
    // Tabbed windows would share one place, so being untabbed together with the rising x checks
    // below proves the three sit in a row.
    EXPECT_FALSE(w.Tabbed("ErrorCodeOptions", "EventListForm"));
    EXPECT_LT(w.Form("CardParametersForm").x(), w.Form("ErrorCodeOptions").x());
    EXPECT_LT(w.Form("ErrorCodeOptions").x(), w.Form("EventListForm").x());
    // ErrorCodeOptions is registered wider, and the widths show it.
    EXPECT_GT(w.Form("ErrorCodeOptions").width(), w.Form("CardParametersForm").width());

    // Sides with visible windows open at the default sizes, the others take no room.
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Bottom), 150);
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Right), 100);
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Left), 0);
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Top), 0);

    // The signal history fills the whole centre.
    EXPECT_EQ(w.Form("SignalHistoryForm").geometry(), w.Frame->CenterPanel().rect());
    // The centre panel is looked up by this object name, so the test pins it.
    EXPECT_EQ(w.Frame->CenterPanel().objectName(), QStringLiteral("PanelCenter"));
}

TEST(DockFirstStart, LoadingFillsTheSettingsWithTheDefaults)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    // Load alone, with no show, already writes the defaults.
    w.Load();

    TRegistryEx reg(store);
    // ASSERT stops the test here if the key is absent, so the reads below never run on a missing
    // key.
    ASSERT_TRUE(reg.OpenKey("\\" + kRegistryKey + "\\Dock", false));
    // PanelLeftWidth is stored as 150 even though the left side takes no room at start. The
    // remembered size is kept apart from the current size.
    EXPECT_EQ(reg.ReadInteger("PanelLeftWidth"), 150);
    EXPECT_EQ(reg.ReadInteger("PanelRightWidth"), 100);
    ASSERT_TRUE(reg.OpenKey("\\" + kRegistryKey + "\\Dock\\GraphicModelForm", false));
    EXPECT_EQ(reg.ReadInteger("LRDockWidth"), 100);
    EXPECT_EQ(reg.ReadInteger("TBDockHeight"), 400);
    // The stored target site is the name of a panel, here the right one.
    EXPECT_EQ(reg.ReadString("TargetDockSite"), "PanelRight");
    EXPECT_TRUE(reg.ReadBool("Docked"));
    EXPECT_TRUE(reg.ReadBool("Visible"));
}

TEST(DockFirstStart, WithoutDebugModeTheDebugWindowsAreNotRegistered)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store, false);
    w.LoadAndShow();
    // Every window of the first start's table but the debug window.
    EXPECT_EQ(w.Manager->DockFormInitStateList().size(), 10u);
    // A window that is not registered is not found at all, while a registered one is found by its
    // object name.
    EXPECT_EQ(w.Manager->FindForm(QStringLiteral("DebugForm")), nullptr);
    EXPECT_EQ(w.Manager->FindForm(QStringLiteral("AnalyseForm")), &w.Form("AnalyseForm"));
}

TEST(DockTabSets, ShownWindowsShareTabsAtTheOuterEdgeAndOpenTheSide)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();

    w.Form("AnalyseForm").ShowForm();
    w.Form("FloorInfoForm").ShowForm();
    Settle();
    // Two windows of the same left tab set, both shown, share one tab group.
    EXPECT_TRUE(w.Tabbed("AnalyseForm", "FloorInfoForm"));
    // Tab bars face the outer edge: west on the left side and south at the bottom.
    EXPECT_EQ(w.Window->tabPosition(Qt::LeftDockWidgetArea), QTabWidget::West);
    EXPECT_EQ(w.Window->tabPosition(Qt::BottomDockWidgetArea), QTabWidget::South);
    // The left side opens from 0 to its default 150 once it holds a shown window.
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Left), 150);

    // Showing a window that is behind another tab brings its tab to the front.
    const QRect inside = w.Window->rect();
    w.Form("AnalyseForm").ShowForm();
    Settle();
    EXPECT_TRUE(w.Form("AnalyseForm").geometry().intersects(inside));
    // A tab behind another is parked outside the window, so its geometry no longer overlaps the
    // window's rectangle.
    EXPECT_FALSE(w.Form("FloorInfoForm").geometry().intersects(inside));

    // The tab bar lies at the window's left edge, left of the tabs' contents.
    bool barAtEdge = false;
    // Only tab bars owned directly by the main window are checked. A visible bar at x 0 that ends
    // before the tab's contents lies at the outer edge.
    for (const QTabBar* bar : w.Window->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisible() && bar->geometry().left() == 0 &&
            bar->geometry().right() < w.Form("AnalyseForm").geometry().left())
            barAtEdge = true;
    EXPECT_TRUE(barAtEdge);
}

TEST(DockCenter, TheCentreWindowCanBeClosedShownFloatedAndDockedElsewhere)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    TDDockForm& history = w.Form("SignalHistoryForm");

    history.close();
    Settle();
    EXPECT_TRUE(history.isHidden());
    // Closing the centre window leaves the bottom side at 150.
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Bottom), 150);  // the centre does not collapse the sides

    history.ShowForm();
    Settle();
    EXPECT_FALSE(history.isHidden());
    EXPECT_EQ(history.geometry(), w.Frame->CenterPanel().rect());

    history.setFloating(true);
    Settle();
    EXPECT_TRUE(history.isFloating());
    EXPECT_TRUE(history.isVisible());
    history.setFloating(false);
    Settle();
    EXPECT_TRUE(w.InCenter("SignalHistoryForm"));
    // Docking back from floating returns the window to the centre, and it fills the panel again.
    EXPECT_EQ(history.geometry(), w.Frame->CenterPanel().rect());

    w.Frame->DockForm(history, TDockSite::Panel(TDockSide::Top));
    Settle();
    EXPECT_EQ(w.Area("SignalHistoryForm"), Qt::TopDockWidgetArea);
    EXPECT_FALSE(history.isHidden());
    // A side with no registered windows opens at 150 as soon as a window is docked there.
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Top), 150);

    // And any other window can go into the centre.
    w.Frame->DockForm(w.Form("EventListForm"), TDockSite::Center());
    Settle();
    EXPECT_TRUE(w.InCenter("EventListForm"));
    EXPECT_EQ(w.Form("EventListForm").geometry(), w.Frame->CenterPanel().rect());
}

// The windows of one side and how they leave it.
struct TCollapseCase {
    const char* Label;
    TDockSide Side;
    // Windows shown at the start and then removed one by one until the side is empty.
    std::vector<const char*> Leaving;
    bool Float;  // undock instead of close
    // The window shown afterwards. It may be one of those that left or another window of the same
    // side.
    const char* Shown;
    // The side size set before the windows leave. It is not a default, so the reopened size proves
    // it was remembered.
    int Resized;
};

class DockCollapse : public ::testing::TestWithParam<TCollapseCase> {};

TEST_P(DockCollapse, AnEmptiedSideTakesNoRoomAndReopensAtItsRememberedSize)
{
    const TCollapseCase& c = GetParam();
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    for (const char* name : c.Leaving)
        w.Form(name).ShowForm();
    Settle();

    w.Frame->ApplySideSize(c.Side, c.Resized);
    Settle();
    // ASSERT confirms that the size took effect; otherwise the later checks would prove nothing.
    ASSERT_EQ(w.Frame->SideSize(c.Side), c.Resized);

    for (const char* name : c.Leaving) {
        if (c.Float)
            w.Form(name).setFloating(true);
        else
            w.Form(name).close();
        Settle();
    }
    // An emptied side takes no room, but its remembered size keeps the value set above.
    EXPECT_EQ(w.Frame->SideSize(c.Side), 0);
    EXPECT_EQ(w.Frame->RememberedSize(c.Side), c.Resized);

    w.Form(c.Shown).ShowForm();
    Settle();
    // Reopening uses the remembered size. For BottomShowTabSet that is 190, through a tab-set
    // window that never left.
    EXPECT_EQ(w.Frame->SideSize(c.Side), c.Resized);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, DockCollapse,
    ::testing::Values(
        TCollapseCase{"BottomReshowSame", TDockSide::Bottom,
                      {"CardParametersForm", "ErrorCodeOptions", "EventListForm"}, false, "EventListForm", 210},
        TCollapseCase{"BottomShowTabSet", TDockSide::Bottom,
                      {"CardParametersForm", "ErrorCodeOptions", "EventListForm"}, false, "DebugForm", 190},
        TCollapseCase{"LeftShowOther", TDockSide::Left, {"AnalyseForm"}, false, "SignalOptionsForm", 170},
        TCollapseCase{"LeftUndocked", TDockSide::Left, {"AnalyseForm"}, true, "SignalOptionsForm", 140}),
    [](const ::testing::TestParamInfo<TCollapseCase>& param) { return std::string(param.param.Label); });

TEST(DockCollapse, ASideNeverUsedOpensAtItsDefaultSize)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    w.Form("RideHistoryForm").ShowForm();
    Settle();
    // Left was never resized in this run, so it opens at the default 150.
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Left), 150);
    EXPECT_EQ(w.Area("RideHistoryForm"), Qt::LeftDockWidgetArea);
}

TEST(DockCollapse, ClosingOneOfSeveralWindowsKeepsTheSideOpen)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    w.Form("ErrorCodeOptions").close();
    Settle();
    // Two bottom windows are still shown, so the bottom keeps its 150.
    EXPECT_EQ(w.Frame->SideSize(TDockSide::Bottom), 150);
    EXPECT_FALSE(w.Form("CardParametersForm").isHidden());
}

// ------------------------------------------------- squeezed and restored layouts

// Where each window is and whether it shows, for comparing whole layouts.
struct TPlace {
    bool Visible;
    bool Floating;
    bool Centre;
    Qt::DockWidgetArea Area;
    // The defaulted comparison lets whole layout maps be compared with == and !=.
    bool operator==(const TPlace&) const = default;
};

std::map<QString, TPlace> Places(TDockedWindow& w)
{
    std::map<QString, TPlace> places;
    for (const auto& [name, form] : w.Forms)
        places[name] = {!form->isHidden(), form->isFloating(), form->parentWidget() == &w.Frame->CenterPanel(),
                        w.Window->dockWidgetArea(form)};
    return places;
}

void ExpectNoVisibleWindowBelowTheMinimum(TDockedWindow& w)
{
    for (const auto& [name, form] : w.Forms) {
        // Tabs behind another sit right of nothing, so they are skipped along with hidden windows.
        if (form->isHidden() || form->geometry().right() < 0)  // a tab behind another is parked outside
            continue;
        EXPECT_GE(form->width(), TDDockForm::MinimumWidth) << name.toStdString();
        EXPECT_GE(form->height(), TDDockForm::MinimumHeight) << name.toStdString();
    }
}

TEST(DockSqueeze, ShrinkingAndEnlargingTheWindowGivesTheSidesTheirSizesBackAndStoresThem)
{
    TMemoryKeyValueStore store;
    // Indexed by each side cast to an integer, so it holds the sizes set before squeezing.
    std::array<int, 4> before{};
    {
        TDockedWindow w(store);
        w.LoadAndShow();
        w.Frame->ApplySideSize(TDockSide::Bottom, 220);
        w.Frame->ApplySideSize(TDockSide::Right, 180);
        Settle();
        for (TDockSide side : kDockSides)
            before[static_cast<std::size_t>(side)] = w.Frame->SideSize(side);
        // The bottom keeps the 220 applied above, so sizes were read after the layout settled.
        ASSERT_EQ(before[static_cast<std::size_t>(TDockSide::Bottom)], 220);

        w.Window->resize(200, 150);
        Settle();
        ExpectNoVisibleWindowBelowTheMinimum(w);
        w.Window->resize(1024, 700);
        Settle();
        ExpectNoVisibleWindowBelowTheMinimum(w);
        // After the window shrinks to 200 by 150 and grows back, every side must return to its
        // exact earlier size.
        for (TDockSide side : kDockSides)
            EXPECT_EQ(w.Frame->SideSize(side), before[static_cast<std::size_t>(side)]) << static_cast<int>(side);

        // Saved while squeezed: the next start still gets the chosen sizes.
        w.Window->resize(200, 150);
        Settle();
        // Saving while squeezed must store the chosen sizes, not the squeezed ones.
        w.Save();
    }
    // The inner block destroyed the first window, and a second one on the same store acts as the
    // next start.
    TDockedWindow again(store);
    again.LoadAndShow();
    ExpectNoVisibleWindowBelowTheMinimum(again);
    for (TDockSide side : kDockSides)
        EXPECT_EQ(again.Frame->SideSize(side), before[static_cast<std::size_t>(side)]) << static_cast<int>(side);
}

TEST(DockSqueeze, ATabSetWindowShownAloneBecomesATabOfItsSideInsteadOfAStrip)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    w.Form("AnalyseForm").ShowForm();
    Settle();
    const int shownHeight = w.Form("AnalyseForm").height();
    w.Form("SignalOptionsForm").ShowForm();
    Settle();
    EXPECT_TRUE(w.Tabbed("SignalOptionsForm", "AnalyseForm"));
    EXPECT_EQ(w.Area("SignalOptionsForm"), Qt::LeftDockWidgetArea);
    // Becoming a tab costs at most a tab bar's row of height, so the window does not shrink to a
    // thin strip.
    EXPECT_GE(w.Form("SignalOptionsForm").height(), shownHeight - 40);  // the tab bar takes its row
    // CurrentSite reports the window as a tab set of the left side.
    EXPECT_EQ(w.Frame->CurrentSite(w.Form("SignalOptionsForm")), TDockSite::TabSet(TDockSide::Left));
    // The graphic model on the right stays in view.
    EXPECT_TRUE(w.Form("GraphicModelForm").isVisible());
}

TEST(DockSqueeze, AFloatingWindowShownAgainLiesWholeOnTheScreen)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TDDockForm& rides = w.Form("RideHistoryForm");
    // The float rectangle starts 60 pixels above the bottom but is 300 high, so 240 pixels would
    // lie below the screen.
    w.Frame->FloatForm(rides, QRect(screen.left() + 40, screen.bottom() - 60, 300, 300));
    rides.hide();
    rides.ShowForm();
    Settle();
    EXPECT_TRUE(rides.isFloating());
    // When shown again it is moved inside the available area. The stream output reports y and
    // height on failure.
    EXPECT_TRUE(screen.contains(rides.geometry())) << rides.geometry().y() << " " << rides.geometry().height();
    EXPECT_EQ(rides.width(), 300);
}

TEST(DockSqueeze, RestoringTheDefaultLayoutEqualsTheFirstStart)
{
    // A separate fresh store gives the first-start layout to compare against.
    TMemoryKeyValueStore fresh;
    TDockedWindow first(fresh);
    first.LoadAndShow();

    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    w.Form("EventListForm").setFloating(true);
    w.Form("GraphicModelForm").close();
    w.Frame->DockForm(w.Form("CardParametersForm"), TDockSite::Panel(TDockSide::Left));
    w.Form("AnalyseForm").ShowForm();
    w.Frame->DockForm(w.Form("SignalHistoryForm"), TDockSite::Panel(TDockSide::Top));
    w.Window->resize(200, 150);
    Settle();
    w.Window->resize(1024, 700);
    Settle();
    // The changes must really alter the layout; otherwise the restore check below would pass by
    // itself.
    ASSERT_NE(Places(w), Places(first));

    w.Manager->RestoreDefaultLayout();
    Settle();
    // Restoring must match first start in placement, visibility, floating state and side sizes.
    EXPECT_TRUE(Places(w) == Places(first));
    for (TDockSide side : kDockSides)
        EXPECT_EQ(w.Frame->SideSize(side), first.Frame->SideSize(side)) << static_cast<int>(side);
}

// A window opened into a panel that others already share takes its registered
// length from them, instead of the strip Qt spares it.
TEST(DockPanels, AWindowShownBesideOthersGetsItsRegisteredLength)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    TDDockForm& find = w.Form("FindForm");
    ASSERT_TRUE(find.isHidden());
    // The length check below needs a registered width to compare with.
    ASSERT_GT(find.Sizes.LRDockWidth, 0);
    find.ShowForm();
    Settle();
    EXPECT_EQ(w.Area("FindForm"), Qt::BottomDockWidgetArea);
    // The separators between the windows take a few pixels of it.
    EXPECT_GE(find.width(), find.Sizes.LRDockWidth - 20);
    // Its neighbours keep room of their own.
    for (const char* name : {"CardParametersForm", "ErrorCodeOptions", "EventListForm"})
        EXPECT_GT(w.Form(name).width(), TDDockForm::MinimumWidth) << name;
}

}  // namespace
}  // namespace zentaro::test
