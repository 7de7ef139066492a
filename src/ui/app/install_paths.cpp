#include "ui/app/install_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zentaro {

QString ManualFolder(const QString& programFolder)
{
    // The second place follows the install rule of src/app/CMakeLists.txt,
    // which refuses a layout where it would not hold.
    for (const char* relative : {"help", "../share/zentaro/help"}) {
        const QString folder = QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(relative));
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

QString ManualFolder() { return ManualFolder(QCoreApplication::applicationDirPath()); }

}  // namespace zentaro
