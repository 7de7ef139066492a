/*
 * Tests TLastOpenedMenu, which binds a TLastOpenedList to a QMenu. The binding keeps one action
 * per list entry, most recent first, and rebuilds them whenever the list changes. It disables the
 * menu's own action while the list is empty and reports a chosen entry both to an optional
 * callback and through FileChosen. Actions the menu had before the binding stay in place, and
 * destroying the binding removes its own actions and stops it reacting to the list.
 */
#include "ui/dialogs/last_opened_menu.h"

#include "core/settings/memory_key_value_store.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPoint>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zentaro {
namespace {

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* action : menu.actions())
        captions.append(action->text());
    return captions;
}

TEST(LastOpenedMenu, OneCommandPerEntryMostRecentFirst)
{
    TLastOpenedList list;
    list.AddItem("/data/a.mon");
    QMenu menu;
    TLastOpenedMenu binding(list, menu);
    EXPECT_EQ(Captions(menu), QStringList{QStringLiteral("/data/a.mon")});

    list.AddItem("/data/Záznam b.mon");
    // Adding a path already listed moves it to the front instead of listing it twice.
    list.AddItem("/data/a.mon");
    EXPECT_EQ(Captions(menu), (QStringList{QStringLiteral("/data/a.mon"), QStringLiteral("/data/Záznam b.mon")}));
    ASSERT_EQ(binding.Actions().size(), 2);
    EXPECT_EQ(binding.Actions()[1]->data().toString(), QStringLiteral("/data/Záznam b.mon"));
}

// An empty submenu once popped up stays blank on the desktop when entries
// arrive later; it is never offered while there is nothing in it.
TEST(LastOpenedMenu, EmptyListIsNeverPoppedUpAndEntriesShowOnceTheyCome)
{
    TLastOpenedList list;
    QMenu file;
    QMenu* recent = file.addMenu(QStringLiteral("N&aposledy otevřené"));
    TLastOpenedMenu binding(list, *recent);
    EXPECT_FALSE(recent->menuAction()->isEnabled());

    // The parent menu is popped up and the empty submenu's action made active; since that action
    // is disabled, the submenu does not open.
    file.popup(QPoint(10, 10));
    file.setActiveAction(recent->menuAction());
    QCoreApplication::processEvents();
    EXPECT_FALSE(recent->isVisible());
    file.hide();

    list.AddItem("/data/a.mon");
    list.AddItem("/data/b.mon");
    EXPECT_TRUE(recent->menuAction()->isEnabled());
    recent->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recent->isVisible());
    // The second entry lies below the first, and the popped-up menu is tall enough to hold it, so
    // entries added after creation are laid out.
    EXPECT_GT(recent->actionGeometry(binding.Actions()[1]).bottom(), recent->actionGeometry(binding.Actions()[0]).bottom());
    EXPECT_GE(recent->height(), recent->actionGeometry(binding.Actions()[1]).bottom());
    recent->hide();

    TMemoryKeyValueStore nothingStored;
    // Loading from a store with nothing in it empties the list, and the submenu is disabled again.
    list.LoadFromRegistry(nothingStored, "Software\\Test");
    ASSERT_TRUE(list.Items().empty());
    EXPECT_FALSE(recent->menuAction()->isEnabled());
}

TEST(LastOpenedMenu, OtherEntriesOfTheMenuStay)
{
    TLastOpenedList list;
    QMenu menu;
    QAction* own = menu.addAction(QStringLiteral("Vymazat"));
    TLastOpenedMenu binding(list, menu);
    list.AddItem("/x.mon");
    list.AddItem("/y.mon");
    // The menu's own action stays first, with the binding's two actions after it.
    EXPECT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().front(), own);
}

TEST(LastOpenedMenu, ChoosingAnEntryPassesItsPath)
{
    TLastOpenedList list;
    list.AddItem("/data/R&D/b.mon");
    list.AddItem("/data/a.mon");
    QMenu menu;
    QStringList called;
    TLastOpenedMenu binding(list, menu, [&](const QString& path) { called.append(path); });
    QStringList emitted;
    QObject::connect(&binding, &TLastOpenedMenu::FileChosen, [&](const QString& path) { emitted.append(path); });

    // An ampersand is shown as itself, not taken as an accelerator.
    ASSERT_EQ(menu.actions().size(), 2);
    // The ampersand is doubled in the caption only, while the path passed on keeps a single one.
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("/data/R&&D/b.mon"));
    menu.actions()[1]->trigger();
    EXPECT_EQ(called, QStringList{QStringLiteral("/data/R&D/b.mon")});
    EXPECT_EQ(emitted, called);
}

TEST(LastOpenedMenu, TheChosenFileMayMoveToTheFrontFromTheHandler)
{
    TLastOpenedList list;
    list.AddItem("/old.mon");
    list.AddItem("/new.mon");
    QMenu menu;
    // The handler adds the chosen path again, so the list changes and the actions are rebuilt
    // while one of them is being triggered.
    TLastOpenedMenu binding(list, menu, [&](const QString& path) { list.AddItem(path.toStdString()); });
    menu.actions()[1]->trigger();
    // Posted deferred deletions are delivered here, so any action let go during the trigger is
    // destroyed before the menu is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Captions(menu), (QStringList{QStringLiteral("/old.mon"), QStringLiteral("/new.mon")}));
    menu.actions()[1]->trigger();
    EXPECT_EQ(Captions(menu), (QStringList{QStringLiteral("/new.mon"), QStringLiteral("/old.mon")}));
}

TEST(LastOpenedMenu, LoadingFromTheRegistryRefillsTheMenu)
{
    TLastOpenedList list;
    QMenu menu;
    TLastOpenedMenu binding(list, menu);
    list.AddItem("/gone.mon");
    TMemoryKeyValueStore store;
    // The value is stored under the key without a leading backslash, plus LastOpenedFiles, while
    // the load is given the key with one; File0 is the first entry.
    store.SetValue("Software\\Korvel\\Zentaro\\LastOpenedFiles", "File0", std::string("/stored.mon"));
    list.LoadFromRegistry(store, "\\Software\\Korvel\\Zentaro");
    // The stored entry replaces the one added before the load.
    EXPECT_EQ(Captions(menu), QStringList{QStringLiteral("/stored.mon")});
}

TEST(LastOpenedMenu, ReleasingTheBindingEmptiesTheMenuAndUnhooksTheList)
{
    TLastOpenedList list;
    list.AddItem("/a.mon");
    QMenu menu;
    auto binding = std::make_unique<TLastOpenedMenu>(list, menu);
    EXPECT_EQ(menu.actions().size(), 1);
    binding.reset();
    EXPECT_TRUE(menu.actions().isEmpty());
    // The binding is gone, so a change to the list must not add actions to the menu.
    list.AddItem("/b.mon");  // must not reach the released binding
    EXPECT_TRUE(menu.actions().isEmpty());
}

}  // namespace
}  // namespace zentaro
