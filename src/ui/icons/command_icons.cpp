/*
 * Maps the object names of command actions to icons compiled into the program's resources. Some
 * entries also name a desktop theme icon, which is preferred when the theme has it and otherwise
 * falls back to the bundled file. The resources are registered once, lazily, on the first icon
 * request, whether it comes from CommandIcon or ApplicationIcon.
 */
#include "ui/icons/command_icons.h"

#include <QString>

#include <array>

// Outside the namespace: Q_INIT_RESOURCE declares a global function.
static void InitCommandIconResources() { Q_INIT_RESOURCE(icons); }

namespace zentaro {
namespace {

// One row of the lookup table: an action name, its bundled file and an optional theme name.
struct TCommandIconFile {
    std::string_view Action;
    const char* File;       // in :/zentaro/icons
    const char* ThemeName;  // freedesktop icon name preferred over the file; empty for none
};

// CommandIcon searches this table front to back, and the first entry whose Action matches wins. An
// entry with an empty theme name always yields its bundled file.
constexpr auto kCommandIcons = std::to_array<TCommandIconFile>({
    {"AFileNew", "file-new.svg", "document-new"},
    {"AFileOpen", "file-open.svg", "document-open"},
    {"AFileSave", "file-save.svg", "document-save"},
    {"AAcquireStart", "acquire-start.svg", ""},
    {"AAcquireStop", "acquire-stop.svg", ""},
    {"AGeneralSettings", "settings-general.svg", ""},
    {"ASerialPortSettings", "settings-serial-port.svg", ""},
    {"AViewCardParameters", "view-card-parameters.svg", ""},
    {"AViewSignalHistory", "view-signal-history.svg", ""},
    {"AViewGraphicModel", "view-graphic-model.svg", ""},
    {"AViewEventOptions", "view-event-options.svg", ""},
    {"AViewEventList", "view-event-list.svg", ""},
    {"AViewAnalyse", "view-analyse.svg", ""},
    {"AViewFloorInfo", "view-floor-info.svg", ""},
    {"AViewRideHistory", "view-ride-history.svg", ""},
    {"AViewSignalOptions", "view-signal-options.svg", ""},
    {"AViewA5FrameList", "view-a5-frames.svg", ""},
    {"AViewGroupControlFrameList", "view-group-control-frames.svg", ""},
    {"AViewDebug", "view-debug.svg", ""},
    {"AViewFind", "view-find.svg", ""},
    {"AMonZoomIn", "chart-zoom-in.svg", ""},
    {"AMonZoomOut", "chart-zoom-out.svg", ""},
    {"AMonCursorAdd", "chart-cursor-add.svg", ""},
    {"AMonCursorDel", "chart-cursor-remove.svg", ""},
    {"AMonShowEvents", "chart-show-events.svg", ""},
    {"AMonAutoMove", "chart-auto-move.svg", ""},
    {"AMonShowCurrentTime", "chart-current-time.svg", ""},
    {"AMonShowPulses", "chart-short-pulses.svg", ""},
    {"AMonStart", "chart-record.svg", ""},
    {"AMonSetting", "chart-settings.svg", ""},
    {"AMonSkipToEnd", "chart-skip-to-end.svg", ""},
    {"AMonPlay", "chart-play.svg", ""},
    {"AMonNextChange", "chart-next-change.svg", ""},
    {"AMonPreviousChange", "chart-previous-change.svg", ""},
    {"AMonNextEvent", "chart-next-event.svg", ""},
    {"AMonPreviousEvent", "chart-previous-event.svg", ""},
    {"AMonSaveImage", "chart-save-image.svg", ""},
    {"AMonWholeRecord", "chart-whole-record.svg", ""},
    {"AMonZoomCursors", "chart-zoom-cursors.svg", ""},
    {"AMonCursorTable", "chart-cursor-table.svg", ""},
});

// The resources live in a static library, where nothing else would keep
// them from being dropped by the linker.
QIcon BundledIcon(const char* file)
{
    // A function-local static runs the registration exactly once; its initialisation is guarded by
    // the language, so later calls skip it.
    static const bool registered = [] {
        InitCommandIconResources();
        return true;
    }();
    (void)registered;
    // The file name is appended to the fixed resource prefix; a name missing from the resources
    // gives an icon that draws nothing.
    return QIcon(QStringLiteral(":/zentaro/icons/") + QLatin1String(file));
}

}  // namespace

QIcon CommandIcon(std::string_view actionName)
{
    // A linear scan is enough for a table of this size.
    for (const TCommandIconFile& entry : kCommandIcons) {
        if (entry.Action != actionName)
            continue;
        QIcon bundled = BundledIcon(entry.File);
        if (*entry.ThemeName == '\0')
            return bundled;
        // QIcon::fromTheme returns the bundled icon as its fallback when the current theme has no
        // icon of that name.
        return QIcon::fromTheme(QLatin1String(entry.ThemeName), bundled);
    }
    // Names absent from the table give a null QIcon.
    return {};
}

// The application icon is not in the table and is never looked up in a theme.
QIcon ApplicationIcon() { return BundledIcon("zentaro.svg"); }

}  // namespace zentaro
