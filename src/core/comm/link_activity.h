#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace zentaro {

// Whether the card is talking: checked frames a second and the age of the
// last one while the port is open, and a plain warning once nothing has come
// for SilenceLimit. It watches the frame receiver's count of checked frames,
// taken by its owner as often as the age should be exact, with the clock.
// Thread: the main thread.
class TLinkActivity {
public:
    using TClock = std::chrono::steady_clock;
    using TTime = TClock::time_point;
    static constexpr TClock::duration SilenceLimit = std::chrono::seconds(3);
    // Frames a second are counted over this much of the recent past.
    static constexpr TClock::duration RateWindow = std::chrono::seconds(2);

    // The port's state and the receiver's frame count at now. Opening starts
    // the count of silence afresh; a count that went down started again.
    void Follow(TTime now, bool portOpen, std::int64_t frameCount);

    bool Open() const noexcept { return FOpen; }
    // Over the last RateWindow, or since the opening when that was less
    // (but at least a second ago).
    double FramesPerSecond(TTime now) const;
    // Since the last frame; none before the first frame after opening.
    std::optional<TClock::duration> LastFrameAge(TTime now) const;
    // Since the last frame, or the opening when none came since.
    TClock::duration Silence(TTime now) const;
    bool Silent(TTime now) const { return FOpen && Silence(now) >= SilenceLimit; }

    // The status bar's texts; empty while the port is closed, the warning
    // also while frames come.
    std::string RateText(TTime now) const;
    std::string WarningText(TTime now) const;

private:
    struct TCount {
        TTime Time;
        std::int64_t Frames;  // counted since the opening
    };
    bool FOpen = false;
    TTime FOpenedAt{};
    std::int64_t FLastCount = 0;
    std::int64_t FFrames = 0;
    std::optional<TTime> FLastFrameAt;
    std::deque<TCount> FHistory;  // oldest first, reaching just past RateWindow
};

}  // namespace zentaro
