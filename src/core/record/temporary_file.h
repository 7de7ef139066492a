#pragma once

#include <filesystem>
#include <string>

namespace zentaro {

// The file a save writes next to its target and renames over it once it is
// complete. Its creator holds an flock on it from the moment it has a name
// until this object ends, so that another save can tell a temporary that is
// being written from one left by a save that was killed.
// Thread: the owner's.
class TLockedTemporary {
public:
    // Creates a new, empty hidden file in target's folder, open for reading
    // and writing, with the permissions of the file target names if there is
    // one, and locks it. Throws EFOpenError naming shownName, the name the
    // user gave for target.
    TLockedTemporary(const std::filesystem::path& target, const std::string& shownName);
    TLockedTemporary(const TLockedTemporary&) = delete;
    TLockedTemporary& operator=(const TLockedTemporary&) = delete;
    // Gives the lock up: rename or remove the file first.
    ~TLockedTemporary();

    const std::string& Name() const { return FName; }
    // The open descriptor, for a writer to own; the lock stays with this
    // object, so closing the descriptor does not end it.
    int TakeHandle();

private:
    std::string FName;
    int FHandle = -1;
    int FLock = -1;
};

// Removes from folder the temporaries of saves that were killed: files named
// as TLockedTemporary names them that no process holds locked. Anything else,
// and whatever cannot be opened or locked, is left alone. Best effort: a
// leftover costs disk space, never data. Returns how many were removed.
// Thread: any.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

}  // namespace zentaro
