#include "ui/dialogs/persistent_form.h"

#include "core/settings/registry_ex.h"
#include "core/settings/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <stdexcept>
#include <vector>

namespace zentaro {

namespace {

TPlacementRect ToPlacement(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// Available areas of all screens, the primary first.
std::vector<TPlacementRect> AvailableScreens()
{
    std::vector<TPlacementRect> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr)
        screens.push_back(ToPlacement(primary->availableGeometry()));
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.push_back(ToPlacement(screen->availableGeometry()));
    return screens;
}

}  // namespace

TPersistentForm::TPersistentForm(TKeyValueStore& root, QObject* parent) : QObject(parent), FRoot(root) {}

std::string TPersistentForm::KeyOf(const QWidget& form) const
{
    if (form.objectName().isEmpty())
        throw std::invalid_argument("Okno bez jména nemůže uložit své umístění.");
    std::string key = RegistryKey;
    if (key.empty() || key.front() != '\\')
        key.insert(key.begin(), '\\');
    return FormPlacementKey(key, form.objectName().toStdString());
}

void TPersistentForm::Load(QWidget& form)
{
    TRegistryEx reg(FRoot);
    reg.OpenKey(KeyOf(form), true);
    const TFormPlacement placement = ReadFormPlacement(reg, form.width(), form.height(), AvailableScreens());
    const TPlacementRect& b = placement.Bounds;
    // The normal geometry is set in the normal state, so that a maximised
    // window returns to it.
    form.setWindowState(form.windowState() & ~Qt::WindowMaximized);
    form.setGeometry(b.Left, b.Top, b.Width, b.Height);
    if (placement.Maximized)
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
}

bool TPersistentForm::Stored(const QWidget& form) const
{
    return TRegistryEx(FRoot).KeyExists(KeyOf(form));
}

void TPersistentForm::Save(const QWidget& form)
{
    const std::string key = KeyOf(form);
    // A window that was never shown has no normal geometry of its own yet.
    QRect normal = form.normalGeometry();
    if (!normal.isValid())
        normal = form.geometry();
    TRegistryEx reg(FRoot);
    reg.OpenKey(key, true);
    WriteFormPlacement(reg, {ToPlacement(normal), form.isMaximized()});
}

void TPersistentForm::Attach(QWidget& form)
{
    KeyOf(form);  // a window without a name fails here, not silently later
    form.installEventFilter(this);
}

bool TPersistentForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool show = event->type() == QEvent::Show;
    const bool hide = event->type() == QEvent::Hide;
    // Spontaneous ones come from minimising and restoring, which keep the
    // placement as it is.
    if ((show || hide) && !event->spontaneous() && watched->isWidgetType()) {
        auto* form = static_cast<QWidget*>(watched);
        try {
            if (show)
                Load(*form);
            else
                Save(*form);
        } catch (const std::exception&) {
            // The placement is a convenience: an unwritable settings file must
            // not stop the window from opening or closing.
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zentaro
