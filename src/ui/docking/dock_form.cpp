#include "ui/docking/dock_form.h"

#include "ui/docking/base_dock_panel.h"

#include <QHideEvent>
#include <QShowEvent>

namespace zentaro {

TDDockForm::TDDockForm(const QString& caption, const QString& registryName, QWidget* parent)
    : QDockWidget(caption, parent)
{
    setObjectName(registryName);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
}

bool TDDockForm::IsDocked() const { return FFrame != nullptr && !isFloating(); }

void TDDockForm::ShowForm()
{
    if (isHidden())
        show();
    raise();
    if (isFloating())
        activateWindow();
}

void TDDockForm::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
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
