/*
 * Places TDDockForm windows in the main window's four dock areas or in a second QMainWindow
 * installed as the central widget, and keeps one remembered depth per side. Adopt registers each
 * form once and routes its float and area-change signals to DockPanelCloseForm, which records a
 * side's depth when a window leaves it and gives it back when a window is shown alone there.
 * FPlacing is set with a scoped rollback during programmatic moves; those signal handlers,
 * DockPanelCloseForm and RememberCurrentSizes all return early while it is set. The event filter
 * on the main window defers work through zero-delay timers: remembering sizes after a mouse
 * release, restoring squeezed sides after a resize, and raising queued tabs after show.
 */
#include "ui/docking/base_dock_panel.h"

#include "ui/docking/dock_form.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace zentaro {

namespace {

// Indexes FRemembered, a four-element array, so each TDockSide value must be below 4.
std::size_t SideIndex(TDockSide side) { return static_cast<std::size_t>(side); }

}  // namespace

TDBaseDockPanel::TDBaseDockPanel(QMainWindow& mainWindow)
    : QObject(&mainWindow), FMainWindow(mainWindow), FCenter(new QMainWindow)
{
    setObjectName(QStringLiteral("BaseDockPanel"));
    // The tab strips sit at the outer edge of their side.
    FMainWindow.setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::West);
    FMainWindow.setTabPosition(Qt::RightDockWidgetArea, QTabWidget::East);
    FMainWindow.setTabPosition(Qt::TopDockWidgetArea, QTabWidget::North);
    FMainWindow.setTabPosition(Qt::BottomDockWidgetArea, QTabWidget::South);

    // Without a central widget of its own the centre host gives all its room
    // to the windows docked in it, so a single window fills the centre.
    FCenter->setObjectName(DockSiteName(TDockSite::Center()));
    // A QMainWindow created without a parent is a top-level window; Qt::Widget makes it an
    // embedded child before it is handed over.
    FCenter->setWindowFlags(Qt::Widget);
    FMainWindow.setCentralWidget(FCenter);
    // Every change of a side's size moves or resizes the centre.
    FCenter->installEventFilter(this);
    FMainWindow.installEventFilter(this);
}

void TDBaseDockPanel::SetRememberedSize(TDockSide side, int size) { FRemembered[SideIndex(side)] = size; }

int TDBaseDockPanel::RememberedSize(TDockSide side) const { return FRemembered[SideIndex(side)]; }

// Only sets remembered sizes; no side is resized until ApplySideSize or a dpaShow uses them.
void TDBaseDockPanel::SetDefaultRememberedSizes()
{
    SetRememberedSize(TDockSide::Left, 150);
    SetRememberedSize(TDockSide::Top, 150);
    SetRememberedSize(TDockSide::Right, 100);
    SetRememberedSize(TDockSide::Bottom, 150);
}

// A menu or status bar that is not hidden but not yet laid out (window never shown) is measured by
// its size hint. Example: height 800, menu 22, status bar 20 gives 758, clamped at 0.
QSize TDBaseDockPanel::FrameSize() const
{
    int height = FMainWindow.height();
    if (const QWidget* menu = FMainWindow.menuWidget(); menu != nullptr && !menu->isHidden())
        height -= menu->isVisible() ? menu->height() : menu->sizeHint().height();
    // statusBar() would create one; look for an existing one only.
    if (const auto* status = FMainWindow.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        status != nullptr && !status->isHidden())
        height -= status->isVisible() ? status->height() : status->sizeHint().height();
    return {FMainWindow.width(), std::max(height, 0)};
}

// Registration happens once per frame, so repeated DockForm calls add no duplicate connections or
// FForms entries. Leaving the main window reports dpaUndock and returning reports dpaDock, both
// for the form's stored site.
void TDBaseDockPanel::Adopt(TDDockForm& form)
{
    if (form.FFrame == this)
        return;
    form.FFrame = this;
    FForms.push_back(&form);
    TDDockForm* formPtr = &form;
    connect(&form, &QDockWidget::topLevelChanged, this, [this, formPtr](bool floating) {
        if (FPlacing)
            return;
        DockPanelCloseForm(formPtr, formPtr->FSite,
                           floating ? TDockPanelAction::dpaUndock : TDockPanelAction::dpaDock);
    });
    // FSite is refreshed from the layout; the dpaDock call that follows changes no size in
    // DockPanelCloseForm.
    connect(&form, &QDockWidget::dockLocationChanged, this, [this, formPtr](Qt::DockWidgetArea) {
        // Programmatic placement sets the site itself; this follows the user's drags.
        if (FPlacing || formPtr->isFloating())
            return;
        formPtr->FSite = CurrentSite(*formPtr);
        DockPanelCloseForm(nullptr, formPtr->FSite, TDockPanelAction::dpaDock);
    });
}

// Only the centre site maps to FCenter; every side and tab set lives in the main window.
QMainWindow& TDBaseDockPanel::HostOf(TDockSite site) const
{
    return site == TDockSite::Center() ? *FCenter : FMainWindow;
}

// The first match in adoption order that is docked in the site's host; floating forms and except
// are skipped.
TDDockForm* TDBaseDockPanel::FirstDockedIn(TDockSite site, const TDDockForm* except) const
{
    QMainWindow& host = HostOf(site);
    for (TDDockForm* form : FForms)
        if (form != except && form->FSite == site && !form->isFloating() && form->parentWidget() == &host)
            return form;
    return nullptr;
}

void TDBaseDockPanel::DockForm(TDDockForm& form, TDockSite site, bool joinTabSet, Qt::DockWidgetArea centerArea)
{
    Adopt(form);
    // Read before reparenting, because QWidget::setParent hides a widget; the value is applied
    // again at the end of the block.
    const bool visible = !form.isHidden();
    QMainWindow& host = HostOf(site);
    {
        // The rollback ends with the block, before the dpaShow call below, which would otherwise
        // return at once on FPlacing.
        QScopedValueRollback<bool> placing(FPlacing, true);
        if (form.parentWidget() != &host) {
            if (auto* oldHost = qobject_cast<QMainWindow*>(form.parentWidget()))
                oldHost->removeDockWidget(&form);
            form.setParent(&host);
        }
        if (form.isFloating())
            form.setFloating(false);
        // The partner is found before addDockWidget and with the form itself excluded, so a form
        // never tabifies with itself.
        TDDockForm* front = joinTabSet && site.IsTabSet() ? FirstDockedIn(site, &form) : nullptr;
        const std::optional<TDockSide> side = site.Side();
        host.addDockWidget(side ? AreaOfSide(*side) : centerArea, &form);
        if (front != nullptr)
            host.tabifyDockWidget(front, &form);
        form.FSite = site;
        form.setVisible(visible);
    }
    // Reported after placing so that a side that was empty gets its remembered size back.
    if (visible)
        DockPanelCloseForm(&form, site, TDockPanelAction::dpaShow);
}

void TDBaseDockPanel::TabifyForm(TDDockForm& front, TDDockForm& form)
{
    if (&front == &form)
        return;
    // joinTabSet false keeps DockForm from tabifying with the set's first window, which may not be
    // front.
    if (form.parentWidget() != front.parentWidget() || form.isFloating())
        DockForm(form, front.FSite, false);
    const bool visible = !form.isHidden();
    {
        QScopedValueRollback<bool> placing(FPlacing, true);
        HostOf(front.FSite).tabifyDockWidget(&front, &form);
        form.FSite = front.FSite;
        form.setVisible(visible);
    }
}

// Acts only on a form docked at a side of the main window that shares no tabs yet; the first
// non-hidden dock in DocksAt order, which need not be a TDDockForm, becomes its partner.
void TDBaseDockPanel::JoinSideTabs(TDDockForm& form)
{
    const std::optional<TDockSide> side = form.FSite.Side();
    if (!side || form.isFloating() || form.parentWidget() != &FMainWindow ||
        !FMainWindow.tabifiedDockWidgets(&form).isEmpty())
        return;
    for (QDockWidget* dock : DocksAt(*side)) {
        if (dock == &form || dock->isHidden())
            continue;
        QScopedValueRollback<bool> placing(FPlacing, true);
        FMainWindow.tabifyDockWidget(dock, &form);
        BringToFront(form);
        return;
    }
}

// FSite is left unchanged, so a later DockForm with FSite returns it home; FPlacing suppresses the
// dpaUndock from topLevelChanged, so the side's size is not recorded here.
void TDBaseDockPanel::FloatForm(TDDockForm& form, const QRect& geometry)
{
    Adopt(form);
    QScopedValueRollback<bool> placing(FPlacing, true);
    form.setFloating(true);
    form.setGeometry(geometry);
}

// A form in no side area, such as a floating one, keeps its stored site. A hidden form keeps a
// stored site on the same side, else becomes that side's panel.
TDockSite TDBaseDockPanel::CurrentSite(const TDDockForm& form) const
{
    if (form.parentWidget() == FCenter)
        return TDockSite::Center();
    const std::optional<TDockSide> side = SideOfArea(FMainWindow.dockWidgetArea(const_cast<TDDockForm*>(&form)));
    if (!side)
        return form.FSite;
    if (form.isHidden())
        return form.FSite.Side() == side ? form.FSite : TDockSite::Panel(*side);
    // A visible window sharing tabs (hidden partners included) is in the tab set.
    return FMainWindow.tabifiedDockWidgets(const_cast<TDDockForm*>(&form)).isEmpty() ? TDockSite::Panel(*side)
                                                                                     : TDockSite::TabSet(*side);
}

// Direct children only, so docks inside the centre host are never counted; hidden docks are
// included.
std::vector<QDockWidget*> TDBaseDockPanel::DocksAt(TDockSide side) const
{
    std::vector<QDockWidget*> docks;
    const Qt::DockWidgetArea area = AreaOfSide(side);
    for (QDockWidget* dock : FMainWindow.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dock->isFloating() && FMainWindow.dockWidgetArea(dock) == area)
            docks.push_back(dock);
    return docks;
}

bool TDBaseDockPanel::HasOtherVisibleDock(TDockSide side, const QDockWidget* except) const
{
    const std::vector<QDockWidget*> docks = DocksAt(side);
    return std::any_of(docks.begin(), docks.end(),
                       [except](const QDockWidget* dock) { return dock != except && !dock->isHidden(); });
}

// Unions the geometries of the side's shown docks and of its tab bars, then takes the width for
// sides whose depth is horizontal, else the height. Example: docks at x 25..174 and a tab bar at x
// 0..24 left of a centre starting at 180 give 175. alsoCount lets a window that is closing or
// leaving still count.
int TDBaseDockPanel::MeasureSide(TDockSide side, const QDockWidget* alsoCount) const
{
    if (!FMainWindow.isVisible())
        return 0;
    const QRect inside = FMainWindow.rect();
    QRect used;
    for (const QDockWidget* dock : DocksAt(side)) {
        // Tabs behind the front one are parked outside the window.
        if ((dock->isHidden() && dock != alsoCount) || !dock->geometry().intersects(inside))
            continue;
        used |= dock->geometry();
    }
    // An empty union stays null, so a side with nothing shown measures 0.
    if (used.isNull())
        return 0;
    // The side's tab bars belong to its room; they lie between the centre and
    // the window's edge.
    const QRect center = FCenter->geometry();
    for (const QTabBar* bar : FMainWindow.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Qt parks the bars it does not use outside the window.
        if (!bar->isVisible() || !bar->geometry().intersects(inside))
            continue;
        const QRect g = bar->geometry();
        const bool besideCenter = g.center().y() >= center.top() && g.center().y() <= center.bottom();
        bool ours = false;
        switch (side) {
        case TDockSide::Left:
            ours = besideCenter && g.right() < center.left();
            break;
        case TDockSide::Right:
            ours = besideCenter && g.left() > center.right();
            break;
        case TDockSide::Top:
            ours = g.bottom() < center.top();
            break;
        case TDockSide::Bottom:
            ours = g.top() > center.bottom();
            break;
        }
        if (ours)
            used |= g;
    }
    return DepthOrientation(side) == Qt::Horizontal ? used.width() : used.height();
}

int TDBaseDockPanel::SideSize(TDockSide side) const { return MeasureSide(side, nullptr); }

// Sizes of 0 or less are ignored and not remembered. resizeDocks sets the whole side's depth
// through one dock: the first visible one, else the first. The clamped value is what gets
// remembered.
void TDBaseDockPanel::ApplySideSize(TDockSide side, int size)
{
    if (size <= 0)
        return;
    const std::vector<QDockWidget*> docks = DocksAt(side);
    if (docks.empty())
        return;
    const auto visible = std::find_if(docks.begin(), docks.end(), [](QDockWidget* d) { return !d->isHidden(); });
    QDockWidget* dock = visible != docks.end() ? *visible : docks.front();
    const bool across = DepthOrientation(side) == Qt::Horizontal;
    size = std::max(size, across ? TDDockForm::MinimumWidth : TDDockForm::MinimumHeight);
    SetRememberedSize(side, size);
    FMainWindow.resizeDocks({dock}, {size}, DepthOrientation(side));
}

// A collapsed side (size 0) keeps its earlier remembered size.
void TDBaseDockPanel::RememberCurrentSizes()
{
    // While windows are being placed a side may show at its size hint before
    // it gets its remembered size.
    if (FPlacing)
        return;
    for (TDockSide side : kDockSides) {
        const int size = SideSize(side);
        if (size > DockPanelWidth)
            SetRememberedSize(side, size);
    }
}

// Only a growth along the side's depth counts, and only a side that is shown yet smaller than
// remembered. Example: left remembered 150, squeezed to 90; the window widens from 600 to 900, so
// left gets 150 back. An empty side (0) is left alone.
void TDBaseDockPanel::RestoreSqueezedSides()
{
    const QSize before = std::exchange(FWindowSize, FMainWindow.size());
    if (FMainWindow.isVisible() && before.isValid()) {
        for (TDockSide side : kDockSides) {
            const bool across = DepthOrientation(side) == Qt::Horizontal;
            const bool grew = across ? FWindowSize.width() > before.width() : FWindowSize.height() > before.height();
            const int size = SideSize(side);
            if (grew && size > DockPanelWidth && size < RememberedSize(side))
                ApplySideSize(side, RememberedSize(side));
        }
    }
}

// QPointer lets a form destroyed before the timer fires be skipped. While the main window is
// hidden the form waits in the queue until the Show event.
void TDBaseDockPanel::BringToFront(TDDockForm& form)
{
    FPendingFronts.append(QPointer<TDDockForm>(&form));
    if (FMainWindow.isVisible())
        QTimer::singleShot(0, this, &TDBaseDockPanel::RaisePendingFronts);
}

void TDBaseDockPanel::RaisePendingFronts()
{
    // Emptying the list first means later timers find nothing left to raise.
    const QList<QPointer<TDDockForm>> fronts = std::exchange(FPendingFronts, {});
    for (const QPointer<TDDockForm>& form : fronts)
        if (form != nullptr && !form->isHidden())
            form->raise();
}

// Each deferred call runs after the event has been handled and the layout has reacted to it.
bool TDBaseDockPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A side's size is the user's choice only when a separator was dragged;
    // what a small window squeezes it to is not remembered.
    if (watched == &FMainWindow && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, this, &TDBaseDockPanel::RememberCurrentSizes);
    if (watched == &FMainWindow && event->type() == QEvent::Resize && FMainWindow.isVisible()) {
        // The first resize seeds the previous size from the event, so RestoreSqueezedSides has
        // something to compare with.
        if (!FWindowSize.isValid())
            FWindowSize = static_cast<QResizeEvent*>(event)->oldSize();
        QTimer::singleShot(0, this, &TDBaseDockPanel::RestoreSqueezedSides);
    }
    // The main window's layout has been applied once it is shown.
    if (watched == &FMainWindow && event->type() == QEvent::Show && !FPendingFronts.isEmpty())
        QTimer::singleShot(0, this, &TDBaseDockPanel::RaisePendingFronts);
    return QObject::eventFilter(watched, event);
}

void TDBaseDockPanel::DockPanelCloseForm(TDDockForm* source, TDockSite site, TDockPanelAction action)
{
    // The centre never collapses, and programmatic moves report nothing.
    if (FPlacing)
        return;
    const std::optional<TDockSide> side = site.Side();
    if (!side)
        return;  // the centre never collapses
    switch (action) {
    case TDockPanelAction::dpaClose:
    case TDockPanelAction::dpaUndock: {
        // Qt takes the room back itself; keep what the side had so that it
        // can be given back.
        const int size = MeasureSide(*side, source);
        if (size > DockPanelWidth)
            SetRememberedSize(*side, size);
        break;
    }
    case TDockPanelAction::dpaShow:
        // Only when no other window is visible there, that is, when the side was empty; a null
        // source does nothing.
        if (source != nullptr && !HasOtherVisibleDock(*side, source))
            ApplySideSize(*side, RememberedSize(*side));
        break;
    case TDockPanelAction::dpaDock:
        break;
    }
}

// A window the user opens beside others in a panel gets only what Qt spares
// it, which can leave a list a few columns wide: it takes the length it was
// registered with from its neighbours, once the layout has placed it. The
// layout loaded at start keeps its own sizes.
void TDBaseDockPanel::GiveShownFormItsLength(TDDockForm& form)
{
    const std::optional<TDockSide> found = form.FSite.Side();
    // Tab sets, floating windows and a window alone on its side are left to Qt.
    if (!found || form.FSite.IsTabSet() || form.isFloating() || !HasOtherVisibleDock(*found, &form))
        return;
    const TDockSide side = *found;
    const Qt::Orientation along = AlongOrientation(side);
    const int wanted = along == Qt::Horizontal ? form.Sizes.LRDockWidth : form.Sizes.TBDockHeight;
    if (wanted <= 0)
        return;
    QPointer<TDDockForm> shown(&form);
    // Runs after the layout has placed the form; the checks inside repeat because it may have been
    // closed, floated or moved by then.
    QTimer::singleShot(0, this, [this, shown, side, along, wanted] {
        if (shown.isNull() || shown->isHidden() || shown->isFloating() || shown->parentWidget() != &FMainWindow ||
            FMainWindow.dockWidgetArea(shown) != AreaOfSide(side))
            return;
        // The neighbours share the rest as their registered lengths do: their
        // geometry is not laid out yet at this point.
        const auto registered = [along](const QDockWidget* dock) {
            const auto* docked = qobject_cast<const TDDockForm*>(dock);
            const int length = docked == nullptr ? 0 : along == Qt::Horizontal ? docked->Sizes.LRDockWidth
                                                                              : docked->Sizes.TBDockHeight;
            // Every neighbour counts at least MinimumWidth, whichever way the side runs.
            return std::max(length, TDDockForm::MinimumWidth);
        };
        QList<QDockWidget*> row;
        QList<int> lengths;
        int others = 0;
        for (QDockWidget* dock : DocksAt(side)) {
            // Tabbed docks share one slot and are left out of the row.
            if (dock->isHidden() || dock->isFloating() || !FMainWindow.tabifiedDockWidgets(dock).isEmpty())
                continue;
            row.append(dock);
            lengths.append(registered(dock));
            if (dock != shown.data())
                others += lengths.back();
        }
        // The main window's whole width or height, not FrameSize, is what gets shared out.
        const int total = along == Qt::Horizontal ? FMainWindow.width() : FMainWindow.height();
        // At least two windows, a positive share and room for the wanted length plus MinimumWidth
        // per neighbour are needed.
        if (row.size() < 2 || others <= 0 || total <= wanted + (row.size() - 1) * TDDockForm::MinimumWidth)
            return;
        // Example: total 1000, wanted 400, neighbours registered 300 and 200 (others 500): they
        // get 300*600/500 = 360 and 200*600/500 = 240; integer division truncates.
        for (int i = 0; i < row.size(); ++i)
            lengths[i] = row[i] == shown.data() ? wanted : lengths[i] * (total - wanted) / others;
        FMainWindow.resizeDocks(row, lengths, along);
    });
}

}  // namespace zentaro
