#pragma once

#include "ui/docking/dock_site.h"

#include <QDockWidget>
#include <QRect>

#include <cstdint>

namespace zentaro {

class TDBaseDockPanel;

// Sizes a tool window keeps between runs besides its place in the layout.
struct TDockFormSizes {
    std::int32_t LRDockWidth = 0;   // width when docked at the left or right edge
    std::int32_t TBDockHeight = 0;  // height when docked at the top or bottom edge
    std::int32_t UndockWidth = 0;   // size when floating
    std::int32_t UndockHeight = 0;
    QRect Bounds;                   // last meaningful geometry
};

// Base of every dockable tool window. Its registry name is the objectName.
// Closing only hides it: the window lives as long as the main window and keeps
// its place in the layout, so showing it again puts it back there.
// Thread: the main thread.
class TDDockForm : public QDockWidget {
    Q_OBJECT
public:
    TDDockForm(const QString& caption, const QString& registryName, QWidget* parent = nullptr);

    // No layout, however squeezed, makes a tool window smaller than this, its
    // title bar included: below it a window is a cut-off caption.
    static constexpr int MinimumWidth = 100;
    static constexpr int MinimumHeight = 80;

    // What a view command does: show the window and bring it to the front of
    // its dock site (its tab, when it shares one). A window of a tab set shown
    // alone joins the tabs of its side's visible windows; a floating one is
    // kept whole on a screen.
    void ShowForm();

    // The site it is docked in; for a floating window, the one it last had.
    TDockSite Site() const { return FSite; }
    // In a dock site of the frame and not floating.
    bool IsDocked() const;
    // A floating window moves (and shrinks when it must) to lie whole on the
    // nearest screen.
    void KeepOnScreen();

    TDockFormSizes Sizes;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class TDBaseDockPanel;

    TDBaseDockPanel* FFrame = nullptr;  // set when the frame first docks it
    TDockSite FSite = TDockSite::Center();
};

}  // namespace zentaro
