#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zentaro {

class TBufferedFileStream;
class TLockedTemporary;

// The file an export writes. The text goes to a locked temporary next to the
// target (through a symbolic link, next to the file it names) and replaces
// the target only on Commit, so a failed or cancelled export leaves whatever
// was there. Refuses a folder, a device, a named pipe or a socket as target.
// Thread: the owner's.
class TExportFile {
public:
    // Throws EFOpenError with a Czech message.
    explicit TExportFile(const std::string& path);
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;
    // Removes the temporary unless Commit renamed it.
    ~TExportFile();

    // Buffered; throws EFileStreamError when the disk does not take it.
    void Write(std::string_view text);
    // Flushes, forces the data to the disk and renames the file over the
    // target. Throws EFileStreamError.
    void Commit();

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    std::string FTarget;
    std::unique_ptr<TLockedTemporary> FTemporary;
    std::unique_ptr<TBufferedFileStream> FStream;
    bool FCommitted = false;
};

}  // namespace zentaro
