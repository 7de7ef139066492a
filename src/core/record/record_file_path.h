#pragma once

#include <string>

namespace zentaro {

// Why path cannot be used as a file of data: empty for a regular file, a
// symbolic link to one, or a name that does not exist (opening it says so);
// otherwise a Czech sentence naming path and what it is (a folder, a named
// pipe, a device, a socket). Looks without opening, so a named pipe never
// blocks. Thread: any.
std::string NotAFileReason(const std::string& path);

// The file a save of path replaces: path itself, or the end of its chain of
// symbolic links, so that saving keeps the link and writes the file it points
// to. A name that does not exist (a dangling link's target too) is returned as
// it is. Throws EFOpenError when the name holds something other than a
// regular file, when the links go round, or when the name is empty or ends in
// a folder ("x/", "x/.") rather than a file's name. Thread: any.
std::string ResolveWriteTarget(const std::string& path);

// Throws EFOpenError naming path when a save must not replace target (what
// ResolveWriteTarget made of path): the file exists and the user may not
// write it (as root: nobody may), or it has other hard links, which the
// rename would leave holding the old contents. A missing target passes.
// Thread: any.
void CheckReplaceable(const std::string& target, const std::string& path);

// True when both names exist and are the same file (the same inode, through
// links and hard links alike). Thread: any.
bool SameFile(const std::string& path1, const std::string& path2);

}  // namespace zentaro
