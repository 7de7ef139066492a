#pragma once

#include <QIcon>

#include <string_view>

namespace zentaro {

// The picture of a command, by the object name of its action ("AFileNew",
// "AMonZoomIn", ...); a null icon for a name that has none. The pictures are
// compiled into the program, so they show without an icon theme; new, open and
// save follow the desktop's icon theme when it has them. Start and stop keep
// their own green and red whatever the theme.
// Thread: the main thread.
QIcon CommandIcon(std::string_view actionName);

// The program's own picture, a lift cabin in its shaft.
// Thread: the main thread.
QIcon ApplicationIcon();

}  // namespace zentaro
