/*
 * Tests that TPersistentForm stores a top-level widget's geometry and maximised state in a
 * key-value store and puts them back. Each widget gets its own key, built from the object name
 * under the Forms branch of the settings path, and that key is written without the path's leading
 * backslash. Load places a widget from stored values, or keeps its size and centres it on first
 * run, and then writes what it used. Save writes the current normal geometry. Attach does both on
 * its own, loading on show and saving on close. A widget with no object name is rejected before
 * anything is written.
 */
#include "ui/dialogs/persistent_form.h"

#include "core/settings/memory_key_value_store.h"
#include "core/settings/registry_ex.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zentaro {
namespace {

// The leading backslash marks a path from the root; FormKey below is where the store ends up
// holding the values for the widget named OptionsForm.
const std::string SettingsKey = "\\Software\\Korvel\\Zentaro";
const std::string FormKey = "Software\\Korvel\\Zentaro\\Forms\\OptionsForm";

class PersistentForm : public ::testing::Test {
protected:
    // Each test gets a new empty store, so every test starts as a first run unless it seeds values
    // with Store4.
    TMemoryKeyValueStore Store;
    TPersistentForm Persistent{Store};
    QRect Screen;

    void SetUp() override
    {
        Persistent.RegistryKey = SettingsKey;
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        // Expected positions are computed from the available geometry, which leaves out taskbars
        // and docks, so the tests pass on any screen layout.
        Screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    std::unique_ptr<QWidget> NewForm(int width = 300, int height = 200)
    {
        auto form = std::make_unique<QWidget>();
        // The object name picks the store key, so it must match the last part of FormKey.
        form->setObjectName(QStringLiteral("OptionsForm"));
        form->resize(width, height);
        return form;
    }

    // Seeds a stored placement so that the next Load reads it as a saved earlier run.
    void Store4(int left, int top, int width, int height, bool maximized)
    {
        Store.SetValue(FormKey, "Left", std::int32_t{left});
        Store.SetValue(FormKey, "Top", std::int32_t{top});
        Store.SetValue(FormKey, "Width", std::int32_t{width});
        Store.SetValue(FormKey, "Height", std::int32_t{height});
        Store.SetValue(FormKey, "Maximized", maximized);
    }
};

TEST_F(PersistentForm, FirstRunKeepsTheSizeCentredAndNotMaximised)
{
    auto form = NewForm(301, 200);
    Persistent.Load(*form);
    form->show();
    // Centring uses integer halves. On a 1920 by 1080 area at the origin, a 301 by 200 form lands
    // at x 809 and y 440.
    EXPECT_EQ(form->geometry(),
              QRect(Screen.x() + (Screen.width() - 301) / 2, Screen.y() + (Screen.height() - 200) / 2, 301, 200));
    EXPECT_FALSE(form->isMaximized());
    // Load writes the values it used even when nothing was stored.
    EXPECT_EQ(Store.GetValue(FormKey, "Width"), TRegValue(std::int32_t{301}));
    EXPECT_EQ(Store.GetValue(FormKey, "Maximized"), TRegValue(false));
}

TEST_F(PersistentForm, StoredPlacementIsPulledBackOntoTheScreen)
{
    Store4(Screen.right() + 1000, -30, 320, 240, false);
    auto form = NewForm();
    Persistent.Load(*form);
    form->show();
    // The form started 1000 pixels past the right edge and 30 pixels above the top. It comes back
    // with 50 pixels showing at the right edge, its top on the screen's top, and its size
    // unchanged.
    EXPECT_EQ(form->geometry(), QRect(Screen.x() + Screen.width() - 50, Screen.y(), 320, 240));
}

TEST_F(PersistentForm, SaveStoresTheWindowsGeometry)
{
    auto form = NewForm();
    form->setGeometry(Screen.x() + 20, Screen.y() + 30, 350, 250);
    form->show();
    Persistent.Save(*form);
    EXPECT_EQ(Store.GetValue(FormKey, "Left"), TRegValue(std::int32_t{Screen.x() + 20}));
    EXPECT_EQ(Store.GetValue(FormKey, "Top"), TRegValue(std::int32_t{Screen.y() + 30}));
    EXPECT_EQ(Store.GetValue(FormKey, "Width"), TRegValue(std::int32_t{350}));
    EXPECT_EQ(Store.GetValue(FormKey, "Height"), TRegValue(std::int32_t{250}));
    EXPECT_EQ(Store.GetValue(FormKey, "Maximized"), TRegValue(false));
}

TEST_F(PersistentForm, AMaximisedWindowReturnsMaximisedAndKeepsItsNormalSize)
{
    const QRect normal(Screen.x() + 10, Screen.y() + 20, 330, 220);
    {
        auto form = NewForm();
        form->setGeometry(normal);
        form->show();
        form->showMaximized();
        // Maximising takes effect through queued events, so they are processed before Save reads
        // the state.
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->isMaximized());
        // Otherwise the test could not tell the normal geometry from the
        // maximised one.
        ASSERT_NE(form->geometry(), normal);
        // The inner block destroys this form before the second one is made, like a window closed
        // and opened again.
        Persistent.Save(*form);
    }
    // The stored width is the normal width, not the maximised width.
    EXPECT_EQ(Store.GetValue(FormKey, "Width"), TRegValue(std::int32_t{330}));
    EXPECT_EQ(Store.GetValue(FormKey, "Maximized"), TRegValue(true));

    auto form = NewForm();
    Persistent.Load(*form);
    form->show();
    EXPECT_TRUE(form->isMaximized());
    form->showNormal();
    // Leaving the maximised state must restore the normal rectangle saved earlier.
    EXPECT_EQ(form->geometry(), normal);
}

TEST_F(PersistentForm, AttachedWindowsRestoreOnShowAndStoreOnClose)
{
    Store4(Screen.x() + 40, Screen.y() + 50, 310, 210, false);
    auto form = NewForm();
    Persistent.Attach(*form);
    form->show();
    EXPECT_EQ(form->geometry(), QRect(Screen.x() + 40, Screen.y() + 50, 310, 210));

    form->setGeometry(Screen.x() + 60, Screen.y() + 70, 280, 190);
    // Closing an attached widget saves it, with no explicit Save.
    form->close();
    EXPECT_EQ(Store.GetValue(FormKey, "Left"), TRegValue(std::int32_t{Screen.x() + 60}));
    EXPECT_EQ(Store.GetValue(FormKey, "Height"), TRegValue(std::int32_t{190}));

    // Shown again in the same run, it comes back where it was left.
    form->setGeometry(Screen.x(), Screen.y(), 100, 100);
    form->show();
    // The stored placement wins over the geometry set just before show.
    EXPECT_EQ(form->geometry(), QRect(Screen.x() + 60, Screen.y() + 70, 280, 190));
}

TEST_F(PersistentForm, EachWindowHasItsOwnKey)
{
    auto options = NewForm();
    options->setGeometry(Screen.x() + 5, Screen.y() + 5, 200, 150);
    QWidget monitor;
    monitor.setObjectName(QStringLiteral("CommMonitorForm"));
    monitor.setGeometry(Screen.x() + 15, Screen.y() + 25, 250, 180);
    Persistent.Save(*options);
    Persistent.Save(monitor);
    EXPECT_EQ(Store.GetValue(FormKey, "Width"), TRegValue(std::int32_t{200}));
    EXPECT_EQ(Store.GetValue("Software\\Korvel\\Zentaro\\Forms\\CommMonitorForm", "Width"),
              TRegValue(std::int32_t{250}));
}

TEST_F(PersistentForm, AWindowWithoutANameIsRefused)
{
    QWidget unnamed;
    EXPECT_THROW(Persistent.Load(unnamed), std::invalid_argument);
    EXPECT_THROW(Persistent.Save(unnamed), std::invalid_argument);
    EXPECT_THROW(Persistent.Attach(unnamed), std::invalid_argument);
    // No branch of Forms was created, so the refusals happen before any write.
    EXPECT_FALSE(Store.KeyExists("Software\\Korvel\\Zentaro\\Forms"));
}

}  // namespace
}  // namespace zentaro
