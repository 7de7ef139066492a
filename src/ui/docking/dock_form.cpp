/*
 * A dockable tool window that, once a frame has docked it, tells that frame about its shows and
 * closes, and that a screen check keeps fully visible when it floats. ShowForm is the path a view
 * command takes. A hidden window of a tab set first joins its side's tabs, and a floating one is
 * moved onto a screen. The window is then shown, the frame gives it its length if docked, and it
 * is raised; a floating window is also activated. showEvent and hideEvent pass non-spontaneous
 * changes of a docked window to the frame, through the FFrame and FSite that the frame, a friend,
 * sets.
 */
#include "ui/docking/dock_form.h"

#include "ui/docking/base_dock_panel.h"

#include "core/settings/window_placement.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>

#include <vector>

namespace zentaro {

namespace {

// Available areas of all screens, the primary first.
std::vector<TPlacementRect> ScreenAreas()
{
    std::vector<TPlacementRect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        // The primary screen is inserted at the front and every other screen is appended in Qt's
        // order, so the primary screen's area always comes first.
        screens.insert(screen == primary ? screens.begin() : screens.end(), {r.x(), r.y(), r.width(), r.height()});
    }
    return screens;
}

}  // namespace

TDDockForm::TDDockForm(const QString& caption, const QString& registryName, QWidget* parent)
    : QDockWidget(caption, parent)
{
    setObjectName(registryName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setMinimumSize(MinimumWidth, MinimumHeight);
}

bool TDDockForm::IsDocked() const { return FFrame != nullptr && !isFloating(); }

void TDDockForm::ShowForm()
{
    if (isHidden()) {
        if (IsDocked() && FSite.IsTabSet())
            FFrame->JoinSideTabs(*this);
        // Runs before show(), so a floating window first appears where it already lies within a
        // screen.
        if (isFloating())
            KeepOnScreen();
        show();
        if (IsDocked())
            FFrame->GiveShownFormItsLength(*this);
    }
    raise();
    if (isFloating())
        activateWindow();
}

void TDDockForm::KeepOnScreen()
{
    const QRect g = geometry();
    const TPlacementRect kept = zentaro::KeepOnScreen({g.x(), g.y(), g.width(), g.height()}, ScreenAreas());
    setGeometry(kept.Left, kept.Top, kept.Width, kept.Height);
}

void TDDockForm::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimised main window is
    // restored. Only shows the program asks for are reported to the frame as dpaShow.
    if (!event->spontaneous() && IsDocked())
        FFrame->DockPanelCloseForm(this, FSite, TDockPanelAction::dpaShow);
}

void TDDockForm::hideEvent(QHideEvent* event)
{
    QDockWidget::hideEvent(event);
    // Only a close: the window also gets hide events when the main window is
    // minimised or closed, and those must not count as leaving the side.
    if (!event->spontaneous() && isHidden() && IsDocked())
        FFrame->DockPanelCloseForm(this, FSite, TDockPanelAction::dpaClose);
}

}  // namespace zentaro
