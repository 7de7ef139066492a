// Saving the layout and restoring it in a new main window.
#include "dock_test_fixture.h"

#include <functional>

namespace zentaro::test {
namespace {

// Each window's values sit in a subkey named after it, while the side sizes and zone data are
// values of this key itself, as the reads below show.
const std::string kDockKey = "\\" + kRegistryKey + "\\Dock";

// Rearranges a first-start layout the way a user might.
void Rearrange(TDockedWindow& w)
{
    // FloorInfoForm, AnalyseForm and RideHistoryForm end up as tabs of one another, and after the
    // restore the test checks both pairs with Tabbed.
    w.Form("FloorInfoForm").ShowForm();
    w.Form("AnalyseForm").ShowForm();
    w.Form("RideHistoryForm").ShowForm();
    w.Form("FloorInfoForm").ShowForm();  // in front of its tab set
    // Closing a registered window leaves a hidden form, and the restore has to carry that closed
    // state over.
    w.Form("ErrorCodeOptions").close();
    // Docking EventListForm on the top panel gives that side a window, so the top size set below
    // belongs to a side in use.
    w.Frame->DockForm(w.Form("EventListForm"), TDockSite::Panel(TDockSide::Top));
    // The first test later expects the model window back floating and closed, at the geometry set
    // two lines down.
    w.Form("GraphicModelForm").setFloating(true);
    // Runs the layout requests from the changes above before the floating window gets its
    // geometry.
    Settle();
    w.Form("GraphicModelForm").setGeometry(300, 200, 260, 380);
    w.Frame->ApplySideSize(TDockSide::Left, 230);
    // The bottom's 180 differs from the 150 a first start gives it, so a restored layout can be
    // told from a default one.
    w.Frame->ApplySideSize(TDockSide::Bottom, 180);
    w.Frame->ApplySideSize(TDockSide::Top, 120);
    // Settles again so SideSize reads the applied sizes.
    Settle();
}

// Builds a window over an empty store, rearranges it and saves it. It then builds a second window
// over the same store and compares the two form by form.
TEST(DockPersistence, ARestoredLayoutIsTheSavedOne)
{
    TMemoryKeyValueStore store;
    TDockedWindow before(store);
    before.LoadAndShow();
    Rearrange(before);
    // Stops early if the left size did not take, because the comparisons below would then pass on
    // an unchanged layout.
    ASSERT_EQ(before.Frame->SideSize(TDockSide::Left), 230);
    before.Save();

    TDockedWindow after(store);
    // after reads the same store object that before wrote into.
    after.LoadAndShow();

    for (const auto& [name, form] : before.Forms) {
        SCOPED_TRACE(name.toStdString());
        // The bytes are kept in a named array so the pointer from constData stays valid for the
        // lookups below.
        const QByteArray latin = name.toLatin1();
        TDDockForm& restored = after.Form(latin.constData());
        EXPECT_EQ(restored.isFloating(), form->isFloating());
        // The site is compared for floating windows too, because floating keeps the site the
        // window was docked in.
        EXPECT_EQ(restored.Site(), form->Site());
        // Floating windows come back closed, so their hidden state and geometry are left to the
        // checks after the loop.
        if (form->isFloating())
            continue;
        EXPECT_EQ(restored.isHidden(), form->isHidden());
        EXPECT_EQ(after.InCenter(latin.constData()), before.InCenter(latin.constData()));
        EXPECT_EQ(after.Area(latin.constData()), before.Area(latin.constData()));
        // Tabs behind the front one are parked outside the window by Qt.
        const bool onScreen = !form->isHidden() && form->geometry().intersects(form->parentWidget()->rect());
        // The restored form must be on screen exactly when the saved one was. A tab parked behind
        // the front one counts as off screen in both windows.
        EXPECT_EQ(!restored.isHidden() && restored.geometry().intersects(restored.parentWidget()->rect()),
                  onScreen);
        if (onScreen) {
            // Exact geometry is compared only for forms on screen, since parked tabs sit wherever
            // Qt puts them.
            EXPECT_EQ(restored.geometry(), form->geometry());
        }
    }
    // The three forms shown in Rearrange must still share a tab set in the main window itself, not
    // in the center panel.
    EXPECT_TRUE(after.Tabbed("FloorInfoForm", "AnalyseForm"));
    EXPECT_TRUE(after.Tabbed("FloorInfoForm", "RideHistoryForm"));
    // Every side restores the size it was saved with, including a side that holds no docked
    // window.
    for (TDockSide side : kDockSides)
        EXPECT_EQ(after.Frame->SideSize(side), before.Frame->SideSize(side));
    // After the restore the right side is collapsed to 0, yet it still remembers 100 as its size.
    EXPECT_EQ(after.Frame->SideSize(TDockSide::Right), 0);
    EXPECT_EQ(after.Frame->RememberedSize(TDockSide::Right), 100);

    // A window saved floating comes back floating where it was, but closed.
    TDDockForm& model = after.Form("GraphicModelForm");
    // The model window is restored hidden, at the 300, 200, 260 by 380 geometry set in Rearrange.
    EXPECT_TRUE(model.isFloating());
    EXPECT_TRUE(model.isHidden());
    EXPECT_EQ(model.geometry(), QRect(300, 200, 260, 380));
    // Showing it must bring it up floating, not docked back into its saved site.
    model.ShowForm();
    Settle();
    EXPECT_TRUE(model.isVisible());
    EXPECT_TRUE(model.isFloating());
}

// Saves a first-start layout and reads the stored values back through a TRegistryEx over the same
// store.
TEST(DockPersistence, TheSettingsHoldTheValuesOfEachWindowAndSide)
{
    TMemoryKeyValueStore store;
    TDockedWindow w(store);
    w.LoadAndShow();
    // Nothing is moved before saving, so every value read below comes from the registered
    // placement.
    w.Save();

    TRegistryEx reg(store);
    // Reads go to the key opened last, so each window's key is opened, and asserted, before its
    // values are read.
    ASSERT_TRUE(reg.OpenKey(kDockKey + "\\GraphicModelForm", false));
    EXPECT_EQ(reg.ReadString("TargetDockSite"), "PanelRight");
    // A right-panel window stores 2 and 3 here, while EventListForm further down stores an
    // Orientation of 1.
    EXPECT_EQ(reg.ReadInteger("Orientation"), 2);
    EXPECT_EQ(reg.ReadInteger("Align"), 3);
    // The stored width is the form's current width. For EventListForm the stored height is
    // likewise its current height.
    EXPECT_EQ(reg.ReadInteger("LRDockWidth"), w.Form("GraphicModelForm").width());
    ASSERT_TRUE(reg.OpenKey(kDockKey + "\\EventListForm", false));
    EXPECT_EQ(reg.ReadInteger("Orientation"), 1);
    EXPECT_EQ(reg.ReadInteger("TBDockHeight"), w.Form("EventListForm").height());
    ASSERT_TRUE(reg.OpenKey(kDockKey + "\\AnalyseForm", false));
    // AnalyseForm starts hidden in the left tab set, and both facts are stored.
    EXPECT_FALSE(reg.ReadBool("Visible"));
    EXPECT_EQ(reg.ReadString("TargetDockSite"), "DockTabSetLeft");

    ASSERT_TRUE(reg.OpenKey(kDockKey, false));
    EXPECT_EQ(reg.ReadInteger("PanelBottomHeight"), 150);
    EXPECT_EQ(reg.ReadInteger("PanelLeftWidth"), 150);  // collapsed: the remembered size
    // All five zones are written on a first save, each as non-empty binary data.
    for (const char* zone : {"PanelTopDockZone", "PanelLeftDockZone", "PanelRightDockZone", "PanelBottomDockZone",
                             "PanelCenterDockZone"})
        EXPECT_FALSE(reg.ReadBinaryData(zone).empty()) << zone;

    // Floating keeps the site it was docked in.
    w.Form("GraphicModelForm").setFloating(true);
    Settle();
    w.Save();
    ASSERT_TRUE(reg.OpenKey(kDockKey + "\\GraphicModelForm", false));
    // Floating is stored as Docked false, while TargetDockSite still names the right panel the
    // window left.
    EXPECT_FALSE(reg.ReadBool("Docked"));
    EXPECT_EQ(reg.ReadString("TargetDockSite"), "PanelRight");
}

// A layout saved with the debug-only windows registered is loaded into a window built without
// them.
TEST(DockPersistence, WindowsNotRegisteredThisTimeAreSkipped)
{
    TMemoryKeyValueStore store;
    // The true registers the DebugOnly entries of the tool window list. plain below passes false
    // and skips them.
    TDockedWindow debug(store, true);
    debug.LoadAndShow();
    debug.Form("DebugForm").ShowForm();
    debug.Form("GroupControlFrameListForm").ShowForm();
    debug.Form("CommTestForm").ShowForm();
    debug.Form("AnalyseForm").ShowForm();
    Settle();
    debug.Save();

    TDockedWindow plain(store, false);
    plain.LoadAndShow();
    // AnalyseForm keeps its left placement and its shown state, even though the debug windows
    // saved alongside it are not registered.
    EXPECT_EQ(plain.Area("AnalyseForm"), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(plain.Form("AnalyseForm").isHidden());
    EXPECT_EQ(plain.Area("EventListForm"), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(plain.Form("EventListForm").isHidden());
}

// Damage done to a saved layout before the next start.
struct TDamage {
    // Becomes the test's name through the generator that ends the instantiation.
    const char* Label;
    // Edits the store through a registry whose key is open at kDockKey.
    std::function<void(TRegistryEx&)> Apply;
    bool SitesKept;  // each window's own site survives and places it
};

class DockDamagedSettings : public ::testing::TestWithParam<TDamage> {};

// Saves a layout with two windows moved off their registered sites and damages the stored settings
// with the parameter. It then checks what a new window makes of them.
TEST_P(DockDamagedSettings, FallBackToTheSavedSitesOrTheRegisteredPlacement)
{
    TMemoryKeyValueStore store;
    {
        // before lives only in this block, so it is gone before the store is damaged and read
        // again.
        TDockedWindow before(store);
        before.LoadAndShow();
        // Away from their registered sites, so that the fallback shows.
        before.Frame->DockForm(before.Form("EventListForm"), TDockSite::Panel(TDockSide::Left));
        before.Frame->DockForm(before.Form("SignalHistoryForm"), TDockSite::Panel(TDockSide::Right));
        Settle();
        before.Save();
    }
    TRegistryEx reg(store);
    ASSERT_TRUE(reg.OpenKey(kDockKey, false));
    // ForgetSites reopens the dock key before returning, so Apply always ends with that key open.
    GetParam().Apply(reg);

    TDockedWindow after(store);
    after.LoadAndShow();
    // When the sites survive, each window is placed by its own saved site, even if the zones are
    // unreadable.
    if (GetParam().SitesKept) {
        EXPECT_EQ(after.Area("EventListForm"), Qt::LeftDockWidgetArea);
        EXPECT_EQ(after.Area("SignalHistoryForm"), Qt::RightDockWidgetArea);
    } else {
        // Without sites the windows go back to their registered placement: SignalHistoryForm fills
        // the center panel and EventListForm returns to the bottom.
        EXPECT_TRUE(after.InCenter("SignalHistoryForm"));
        EXPECT_EQ(after.Form("SignalHistoryForm").geometry(), after.Frame->CenterPanel().rect());
        EXPECT_EQ(after.Area("EventListForm"), Qt::BottomDockWidgetArea);
    }
    EXPECT_FALSE(after.Form("EventListForm").isHidden());
    EXPECT_FALSE(after.Form("SignalHistoryForm").isHidden());
    // The windows whose values were not touched keep their registered placement in every case.
    EXPECT_EQ(after.Area("GraphicModelForm"), Qt::RightDockWidgetArea);
    EXPECT_EQ(after.Form("AnalyseForm").Site(), TDockSite::TabSet(TDockSide::Left));
    EXPECT_TRUE(after.Form("AnalyseForm").isHidden());
    // In WrongValueTypes the bottom height is text, yet the bottom size still comes out at 150,
    // the size used when nothing is stored.
    EXPECT_EQ(after.Frame->SideSize(TDockSide::Bottom), 150);
}

const char* const kZones[] = {"PanelTopDockZone", "PanelLeftDockZone", "PanelRightDockZone", "PanelBottomDockZone",
                              "PanelCenterDockZone"};

// Deletes the saved site of the two moved windows and returns with the dock key open again.
void ForgetSites(TRegistryEx& reg)
{
    for (const char* name : {"EventListForm", "SignalHistoryForm"}) {
        reg.OpenKey(kDockKey + "\\" + name, false);
        reg.DeleteValue("TargetDockSite");
    }
    reg.OpenKey(kDockKey, false);
}

// Cuts the last three bytes off every zone, leaving data that starts as saved but ends early.
void TruncateZones(TRegistryEx& reg)
{
    for (const char* zone : kZones) {
        TRegBinary data = reg.ReadBinaryData(zone);
        data.resize(data.size() - 3);
        reg.WriteBinaryData(zone, data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DockDamagedSettings,
    ::testing::Values(
        TDamage{"GarbageZones",
                [](TRegistryEx& r) {
                    // Forty bytes of one repeated value stand where each zone was.
                    for (const char* zone : kZones)
                        r.WriteBinaryData(zone, TRegBinary(40, 0xA5));
                },
                true},
        TDamage{"GarbageZonesAndNoSites",
                [](TRegistryEx& r) {
                    for (const char* zone : kZones)
                        r.WriteBinaryData(zone, TRegBinary(40, 0xA5));
                    ForgetSites(r);
                },
                false},
        TDamage{"EmptyZonesAndNoSites",
                [](TRegistryEx& r) {
                    // Each zone becomes zero bytes of binary data.
                    for (const char* zone : kZones)
                        r.WriteBinaryData(zone, TRegBinary{});
                    ForgetSites(r);
                },
                false},
        TDamage{"ZonesOfAnotherTypeAndNoSites",
                [](TRegistryEx& r) {
                    // Each zone becomes a string value, the type a site name is stored as.
                    for (const char* zone : kZones)
                        r.WriteString(zone, "PanelLeft");
                    ForgetSites(r);
                },
                false},
        TDamage{"TruncatedZones", TruncateZones, true},
        TDamage{"TruncatedZonesAndNoSites",
                [](TRegistryEx& r) {
                    TruncateZones(r);
                    ForgetSites(r);
                },
                false},
        TDamage{"ZoneOfAnotherSide",
                [](TRegistryEx& r) {
                    // The left zone put in the right's place does not describe the right side.
                    r.WriteBinaryData("PanelRightDockZone", r.ReadBinaryData("PanelLeftDockZone"));
                    // With the left and center zones gone, the only zone left describes the left
                    // side under the right's name.
                    r.DeleteValue("PanelLeftDockZone");
                    r.DeleteValue("PanelCenterDockZone");
                    ForgetSites(r);
                },
                false},
        TDamage{"UnknownSites",
                [](TRegistryEx& r) {
                    // No zone is left, and three windows name a site that DockSiteFromName does
                    // not know. AnalyseForm still ends in the left tab set.
                    for (const char* zone : kZones)
                        r.DeleteValue(zone);
                    for (const char* name : {"EventListForm", "SignalHistoryForm", "AnalyseForm"}) {
                        r.OpenKey(kDockKey + "\\" + name, true);
                        r.WriteString("TargetDockSite", "PanelNowhere");
                    }
                },
                false},
        TDamage{"WrongValueTypes",
                [](TRegistryEx& r) {
                    for (const char* zone : kZones)
                        r.DeleteValue(zone);
                    // The bottom height is text, each moved window's site is binary, and its
                    // Docked and Visible flags are text, so every one of these values has the
                    // wrong type.
                    r.WriteString("PanelBottomHeight", "vysoký");
                    for (const char* name : {"EventListForm", "SignalHistoryForm"}) {
                        r.OpenKey(kDockKey + "\\" + name, true);
                        r.WriteBinaryData("TargetDockSite", TRegBinary{1, 2, 3});
                        r.WriteString("Docked", "ne");
                        r.WriteString("Visible", "ano");
                    }
                },
                false}),
    [](const ::testing::TestParamInfo<TDamage>& param) { return std::string(param.param.Label); });

struct TStoredSize {
    // Written as both the left width and the top height before the first load.
    int Stored;
    // The remembered size expected for the left side.
    int Remembered;
};

class DockStoredSideSize : public ::testing::TestWithParam<TStoredSize> {};

TEST_P(DockStoredSideSize, IsKeptWithinTheFrame)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    reg.OpenKey(kDockKey, true);
    reg.WriteInteger("PanelLeftWidth", GetParam().Stored);
    reg.WriteInteger("PanelTopHeight", GetParam().Stored);

    // The frame is 800 by 600. Load without Show reads the sizes without showing the window.
    TDockedWindow w(store, true, QSize(800, 600));
    w.Load();
    EXPECT_EQ(w.Frame->RememberedSize(TDockSide::Left), GetParam().Remembered);
    // The top's limit follows the 600 height. A stored 800 gives 800 on the left but 300 on top,
    // while 230 gives 230 on both.
    const int top = GetParam().Stored > 600 ? 300 : GetParam().Remembered;
    EXPECT_EQ(w.Frame->RememberedSize(TDockSide::Top), top);
    EXPECT_EQ(w.Frame->RememberedSize(TDockSide::Bottom), 150);  // nothing stored: the default
}

// Over 800 the left comes back as 400. Exactly 800 is kept, and zero, negative and small values
// give 150.
INSTANTIATE_TEST_SUITE_P(Sizes, DockStoredSideSize,
                         ::testing::Values(TStoredSize{5000, 400}, TStoredSize{801, 400}, TStoredSize{800, 800},
                                           TStoredSize{0, 150}, TStoredSize{-20, 150},
                                           // Saved while squeezed: the default size.
                                           TStoredSize{40, 150}, TStoredSize{230, 230}));

}  // namespace
}  // namespace zentaro::test
