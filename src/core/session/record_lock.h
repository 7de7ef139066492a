#pragma once

#include <string>

namespace zentaro {

// Claims a record's name for one recorder, whether a file is there or not: an
// exclusive flock on a hidden lock file beside the record (beside the file a
// symbolic link leads to). A record deleted, cut or replaced while it is
// being recorded stays claimed, and two recorders can never share a name.
//
// The lock file also tells how the last recording into the record ended:
// released after a stop it goes; left behind (the program ended while
// recording, or crashed, or the power went) it stays, unlocked.
//
// Thread: the owner's.
class TRecordLock {
public:
    TRecordLock() = default;
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;
    // Releases the lock and removes the lock file.
    ~TRecordLock();

    // Takes the lock for the record recordPath names (held already for the
    // same record: nothing to do). False when another recorder holds it; any
    // lock held before is then still held. Throws EFOpenError when the lock
    // file cannot be made (no such folder, no right to write in it, a name
    // that is no file).
    bool Take(const std::string& recordPath);
    // Gives the lock up. keepMarker leaves the lock file behind, so that the
    // next start knows the record was being recorded when its recorder ended.
    void Release(bool keepMarker = false);

    bool Held() const { return FHandle >= 0; }
    // True when the held lock is the one of the record recordPath names.
    bool Holds(const std::string& recordPath) const;

    // True when another recorder (another process, or another lock of this
    // one) holds the record's lock now.
    static bool HeldElsewhere(const std::string& recordPath);
    // True when the record's lock file is there and nobody holds it: its
    // last recording ended without a stop.
    static bool LeftBehind(const std::string& recordPath);
    // The lock file beside the record file target; within the length a
    // folder accepts for any target name it accepts.
    static std::string LockFileName(const std::string& target);

private:
    int FHandle = -1;
    std::string FTarget;
    std::string FLockFile;
};

}  // namespace zentaro
