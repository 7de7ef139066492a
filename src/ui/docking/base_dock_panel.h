#pragma once

#include "ui/docking/dock_site.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <array>
#include <vector>

class QDockWidget;
class QMainWindow;

namespace zentaro {

class TDDockForm;

// The docking frame of the main window. The four sides are the main window's
// dock areas, a tab set is a tab group in its side's area with the tabs at the
// outer edge, and the centre ("PanelCenter") is a dock host of its own that the
// frame installs as the main window's central widget. The centre being a dock
// host, not a plain central widget, is what lets the window there be closed,
// shown again and floated like any other.
//
// Qt already takes the room of a side without visible windows. What the frame
// adds is each side's remembered size: the size the user last dragged it to
// (or the program gave it), given back when a window is shown in the empty
// side again and when the main window grows after squeezing it.
// Thread: the main thread.
class TDBaseDockPanel : public QObject {
    Q_OBJECT
public:
    // Size of a collapsed side.
    static constexpr int DockPanelWidth = 0;

    // Installs the centre host as mainWindow's central widget and sets the
    // tab positions; mainWindow owns the frame.
    explicit TDBaseDockPanel(QMainWindow& mainWindow);

    QMainWindow& MainWindow() const { return FMainWindow; }
    QMainWindow& CenterPanel() const { return *FCenter; }

    // Puts the form into site, moving it between the centre and the sides when
    // needed; its visibility stays. In a tab set it joins the set's first
    // docked window unless joinTabSet is false. centerArea is the centre host's
    // area for PanelCenter.
    void DockForm(TDDockForm& form, TDockSite site, bool joinTabSet = true,
                  Qt::DockWidgetArea centerArea = Qt::LeftDockWidgetArea);
    // Docks form as a further tab of front, taking front's site.
    void TabifyForm(TDDockForm& front, TDDockForm& form);
    // Puts the form in front of the windows it shares tabs with. A tab bar
    // exists only once the layout has been applied, so this happens from the
    // event loop, after the main window has been shown.
    void BringToFront(TDDockForm& form);
    // A tab-set window about to be shown with no partner in its set becomes a
    // tab of the first visible window docked at its side, instead of a strip
    // squeezed in beside it.
    void JoinSideTabs(TDDockForm& form);
    // Gives a window opened by the user into a shared panel its registered
    // length along the side.
    void GiveShownFormItsLength(TDDockForm& form);
    // Floats the form at the given geometry (its site stays its home).
    void FloatForm(TDDockForm& form, const QRect& geometry);

    // Every form the frame has docked, in that order.
    const std::vector<TDDockForm*>& Forms() const { return FForms; }
    // The site a visible docked window is in now, judged from the layout.
    TDockSite CurrentSite(const TDDockForm& form) const;

    // The room a side takes now, its tab bar included; 0 when nothing is
    // visible there or the main window is not shown.
    int SideSize(TDockSide side) const;
    // The size a side gets back when it expands (the tag of the side panel).
    int RememberedSize(TDockSide side) const;
    void SetRememberedSize(TDockSide side, int size);
    // Left 150, top 150, right 100, bottom 150.
    void SetDefaultRememberedSizes();
    // Gives a side that holds at least one docked window this size (never
    // less than a tool window's minimum) and remembers it.
    void ApplySideSize(TDockSide side, int size);
    // The part of the main window the frame covers (without menu and status bar).
    QSize FrameSize() const;

    // Called by the forms when they are shown, closed, docked and undocked.
    void DockPanelCloseForm(TDDockForm* source, TDockSite site, TDockPanelAction action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Adopt(TDDockForm& form);
    QMainWindow& HostOf(TDockSite site) const;
    TDDockForm* FirstDockedIn(TDockSite site, const TDDockForm* except) const;
    std::vector<QDockWidget*> DocksAt(TDockSide side) const;
    int MeasureSide(TDockSide side, const QDockWidget* alsoCount) const;
    bool HasOtherVisibleDock(TDockSide side, const QDockWidget* except) const;
    void RememberCurrentSizes();
    // After the main window grew: sides squeezed while it was small get their
    // remembered size back.
    void RestoreSqueezedSides();
    void RaisePendingFronts();

    QMainWindow& FMainWindow;
    QMainWindow* FCenter;  // owned by FMainWindow as its central widget
    std::array<int, 4> FRemembered{};
    std::vector<TDDockForm*> FForms;  // not owned
    QList<QPointer<TDDockForm>> FPendingFronts;
    bool FPlacing = false;
    QSize FWindowSize;  // at the last look after a resize
};

}  // namespace zentaro
