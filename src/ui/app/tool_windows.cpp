/*
 * Creates the hidden dock windows that kToolWindows lists and, for a menu or its tool bar, picks
 * out their view commands sorted by place. A compile-time check over the same table makes sure
 * that no two commands of one menu share a place.
 */
#include "ui/app/tool_windows.h"

#include <QWidget>

#include <algorithm>

namespace zentaro {

namespace {

// Two commands at one place would leave their order to the table's.
constexpr bool PlacesAreDistinct()
{
    for (std::size_t i = 0; i < kToolWindows.size(); ++i) {
        for (std::size_t j = i + 1; j < kToolWindows.size(); ++j) {
            const TViewCommand& a = kToolWindows[i].Command;
            const TViewCommand& b = kToolWindows[j].Command;
            // A tool bar place of 0 means the command is not on the tool bar, so two commands that
            // are both absent from it never clash.
            const bool sameToolBarPlace = a.ToolBarPlace != 0 && a.ToolBarPlace == b.ToolBarPlace;
            // Only commands of the same menu can clash. For example, EventOptions and
            // SignalOptions are both in Settings, but their places 2/2 and 1/1 differ.
            if (a.Menu == b.Menu && (a.MenuPlace == b.MenuPlace || sameToolBarPlace))
                return false;
        }
    }
    return true;
}
// Evaluated while compiling, so a table edit that repeats a place stops the build.
static_assert(PlacesAreDistinct(), "two view commands share a place in a menu or on a tool bar");

TDDockForm* Make(QWidget* parent, const char* caption, const char* registryName)
{
    // The caption is read as UTF-8 because it holds non-ASCII letters. The registry name is read
    // as Latin-1.
    auto* form = new TDDockForm(QString::fromUtf8(caption), QString::fromLatin1(registryName), parent);
    auto* content = new QWidget(form);
    // For example, "CardParametersForm" gives the content widget the name
    // "CardParametersFormContent".
    content->setObjectName(QString::fromLatin1(registryName) + QStringLiteral("Content"));
    form->setWidget(content);
    return form;
}

}  // namespace

TToolWindows TToolWindows::Create(QWidget* parent)
{
    TToolWindows windows;
    for (const TToolWindowInfo& info : kToolWindows) {
        TDDockForm* form = Make(parent, info.Caption, info.RegistryName);
        // Every window starts hidden; showing it is left to the caller.
        form->hide();
        // The row's pointer-to-member picks the field that receives the window.
        windows.*info.Form = form;
    }
    return windows;
}

std::vector<const TToolWindowInfo*> ViewCommandsOf(TCommandMenu menu, bool onToolBar)
{
    std::vector<const TToolWindowInfo*> result;
    // On a tool bar, rows with ToolBarPlace 0 are dropped.
    for (const TToolWindowInfo& info : kToolWindows)
        if (info.Command.Menu == menu && (!onToolBar || info.Command.ToolBarPlace != 0))
            result.push_back(&info);
    const auto place = [onToolBar](const TToolWindowInfo* info) {
        return onToolBar ? info->Command.ToolBarPlace : info->Command.MenuPlace;
    };
    // The static check makes every place unique, so the order is fixed even though std::sort is
    // not stable. For View on the tool bar this gives SignalHistory, EventList, GraphicModel,
    // CardParameters, Analyse, FloorInfo, RideHistory.
    std::sort(result.begin(), result.end(),
              [&place](const TToolWindowInfo* a, const TToolWindowInfo* b) { return place(a) < place(b); });
    return result;
}

}  // namespace zentaro
