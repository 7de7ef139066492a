#pragma once

#include "core/settings/last_opened_list.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace zentaro {

// Shows a TLastOpenedList in a menu: one command per entry, in the list's
// order, captioned with the path. Rebuilds itself whenever the list changes.
// Choosing a command calls the click action with the path and emits
// FileChosen. The menu is typically the submenu of "Naposledy otevřené";
// commands of its own are the only ones it removes.
// Thread: the main thread.
class TLastOpenedMenu : public QObject {
    Q_OBJECT
public:
    using TClickAction = std::function<void(const QString& fileName)>;

    // The list and the menu must outlive this object's use of them; the
    // binding takes over the list's OnReloadMenu.
    TLastOpenedMenu(TLastOpenedList& list, QMenu& menu, TClickAction clickAction = {}, QObject* parent = nullptr);
    ~TLastOpenedMenu() override;

    void ReloadMenu();
    // The commands in menu order; each holds its path as data().
    const QList<QAction*>& Actions() const { return FActions; }

signals:
    void FileChosen(const QString& fileName);

private:
    void RemoveActions();

    TLastOpenedList& FList;
    QPointer<QMenu> FMenu;
    TClickAction FClickAction;
    QList<QAction*> FActions;
};

}  // namespace zentaro
