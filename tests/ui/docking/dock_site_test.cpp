// The names of the dock sites are stored in users' settings files; each must
// keep naming the same side and kind of site.
#include "ui/docking/dock_site.h"

#include <gtest/gtest.h>

namespace zentaro {
namespace {

// Side is empty for the center panel.
struct TNamedSite {
    const char* Name;
    std::optional<TDockSide> Side;
    bool TabSet;
};

// Each stored name must parse, give its side and kind, and turn back into exactly the same name.
TEST(DockSite, EveryStoredNameMeansItsSideAndKind)
{
    const TNamedSite cases[] = {
        {"PanelCenter", std::nullopt, false},
        {"PanelLeft", TDockSide::Left, false},
        {"PanelTop", TDockSide::Top, false},
        {"PanelRight", TDockSide::Right, false},
        {"PanelBottom", TDockSide::Bottom, false},
        {"DockTabSetLeft", TDockSide::Left, true},
        {"DockTabSetTop", TDockSide::Top, true},
        {"DockTabSetRight", TDockSide::Right, true},
        {"DockTabSetBottom", TDockSide::Bottom, true},
    };
    for (const TNamedSite& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<TDockSite> site = DockSiteFromName(QString::fromLatin1(c.Name));
        ASSERT_TRUE(site.has_value());
        EXPECT_EQ(site->Side(), c.Side);
        EXPECT_EQ(site->IsTabSet(), c.TabSet);
        EXPECT_EQ(DockSiteName(*site), QString::fromLatin1(c.Name));
    }
}

TEST(DockSite, ForeignNamesAreNoSite)
{
    // Names that differ from a stored one in case or by a trailing space, and a tab set on the
    // center, all parse as no site.
    for (const char* name : {"", "PanelNowhere", "panelleft", "DockTabSetCenter", "PanelLeft "})
        EXPECT_FALSE(DockSiteFromName(QString::fromLatin1(name)).has_value()) << name;
}

}  // namespace
}  // namespace zentaro
