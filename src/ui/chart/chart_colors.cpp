#include "ui/chart/chart_colors.h"

#include <QGuiApplication>
#include <QPalette>

#include <iterator>

namespace zentaro {

// The palette role that stands for each system colour number (0xFF0000nn),
// as far as the platform has one; the rest are drawn black.
QRgb SystemColor(unsigned index)
{
    struct TSystemRole {
        QPalette::ColorGroup Group;
        QPalette::ColorRole Role;
    };
    constexpr auto A = QPalette::Active;
    static constexpr TSystemRole roles[] = {
        {A, QPalette::Mid},              // scroll bar
        {A, QPalette::Dark},             // desktop
        {A, QPalette::Highlight},        // active caption
        {A, QPalette::Mid},              // inactive caption
        {A, QPalette::Window},           // menu
        {A, QPalette::Base},             // window
        {A, QPalette::Shadow},           // window frame
        {A, QPalette::WindowText},       // menu text
        {A, QPalette::Text},             // window text
        {A, QPalette::HighlightedText},  // caption text
        {A, QPalette::Window},           // active border
        {A, QPalette::Window},           // inactive border
        {A, QPalette::Dark},             // application workspace
        {A, QPalette::Highlight},        // highlight
        {A, QPalette::HighlightedText},  // highlighted text
        {A, QPalette::Button},           // button face
        {A, QPalette::Dark},             // button shadow
        {QPalette::Disabled, QPalette::Text},  // grey text
        {A, QPalette::ButtonText},       // button text
        {QPalette::Inactive, QPalette::WindowText},  // inactive caption text
        {A, QPalette::Light},            // button highlight
        {A, QPalette::Shadow},           // 3D dark shadow
        {A, QPalette::Midlight},         // 3D light
        {A, QPalette::ToolTipText},      // info text
        {A, QPalette::ToolTipBase},      // info background
        {A, QPalette::Window},           // (unused number)
        {A, QPalette::Link},             // hot light
        {A, QPalette::Highlight},        // gradient active caption
        {A, QPalette::Mid},              // gradient inactive caption
        {A, QPalette::Highlight},        // menu highlight
        {A, QPalette::Window},           // menu bar
    };
    if (index >= std::size(roles))
        return 0xFF000000;
    return QGuiApplication::palette().color(roles[index].Group, roles[index].Role).rgb() | 0xFF000000;
}

QRgb ResolveColor(TColor color)
{
    if ((color >> 24) == 0xFF)
        return SystemColor(color & 0xFF);
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace zentaro
