#include "ui/dialogs/last_opened_menu.h"

#include <QAction>
#include <QMenu>

namespace zentaro {

TLastOpenedMenu::TLastOpenedMenu(TLastOpenedList& list, QMenu& menu, TClickAction clickAction, QObject* parent)
    : QObject(parent), FList(list), FMenu(&menu), FClickAction(std::move(clickAction))
{
    FList.OnReloadMenu = [this] { ReloadMenu(); };
    ReloadMenu();
}

TLastOpenedMenu::~TLastOpenedMenu()
{
    FList.OnReloadMenu = nullptr;
    RemoveActions();
}

void TLastOpenedMenu::RemoveActions()
{
    for (QAction* action : FActions) {
        if (FMenu)
            FMenu->removeAction(action);
        // The list usually changes from inside a command's own handler (the
        // chosen file is opened and moves to the front): delete it only once
        // that handler has returned.
        action->deleteLater();
    }
    FActions.clear();
}

void TLastOpenedMenu::ReloadMenu()
{
    RemoveActions();
    for (const std::string& item : FList.Items()) {
        const QString path = QString::fromStdString(item);
        // The caption is the path as it is: an ampersand in it is no
        // accelerator mark.
        QString caption = path;
        caption.replace(u'&', QStringLiteral("&&"));
        auto* action = new QAction(caption, this);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] {
            if (FClickAction)
                FClickAction(path);
            emit FileChosen(path);
        });
        FActions.append(action);
        if (FMenu)
            FMenu->addAction(action);
    }
    // Qt keeps a submenu that was once shown empty as a blank strip even after
    // entries arrive, so an empty list is not offered at all.
    if (FMenu)
        FMenu->menuAction()->setEnabled(!FMenu->actions().isEmpty());
}

}  // namespace zentaro
