#pragma once

#include <QString>

namespace zentaro {

// The folder of the Czech manual (the one holding index.html): help beside
// the program in the build tree, share/zentaro/help beside bin once
// installed. The first of them that exists; empty when neither does.
// Thread: any.
QString ManualFolder(const QString& programFolder);

// The same for the running program's own folder.
// Thread: the main thread (after the application object exists).
QString ManualFolder();

}  // namespace zentaro
