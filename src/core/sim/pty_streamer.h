#pragma once

#include "core/sim/card_simulator.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zentaro {

// Plays the card simulator on a pseudo-terminal in real time: the program
// under test opens SlavePath() as its serial port. Both ends are raw. The
// session keeps the slave open too, so the line settings survive clients
// coming and going; what nobody reads piles up in the terminal's buffer, and
// once that is full further blocks are lost, as on a line nobody listens to.
// Prints nothing.
//
// Thread: Run blocks the thread that calls it; the stop flag may be set from
// any thread, and Run returns within about 50 ms of it.
class TSimulatorPtySession {
public:
    // Opens the pseudo-terminal pair; throws std::system_error on failure and
    // std::invalid_argument for bad options.
    explicit TSimulatorPtySession(const TSimulatorOptions& options);
    ~TSimulatorPtySession();
    TSimulatorPtySession(const TSimulatorPtySession&) = delete;
    TSimulatorPtySession& operator=(const TSimulatorPtySession&) = delete;

    const std::string& SlavePath() const { return FSlavePath; }

    // Writes each block at its time after the call started until stopFlag is
    // set, then the rest of the period begun at once. Throws
    // std::system_error when the terminal fails.
    void Run(const std::atomic<bool>& stopFlag);

    const TSimulatorCounters& Counters() const { return FSimulator.Counters(); }
    // Bytes the terminal had no room for.
    std::int64_t LostBytes() const { return FLostBytes; }
    // Bytes written and not read yet by whoever has the port open; -1 when
    // the terminal cannot tell. Any thread.
    std::int64_t UnreadBytes() const;

private:
    TCardSimulator FSimulator;
    int FMaster = -1;
    int FSlave = -1;
    std::string FSlavePath;
    std::int64_t FLostBytes = 0;
};

}  // namespace zentaro
