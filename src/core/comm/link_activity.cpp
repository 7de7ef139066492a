/*
 * Tracks frames on an open port from a running frame count that Follow samples. It keeps (time,
 * total) samples trimmed to RateWindow, the time of the last new frame and the open time. The
 * other methods derive the rate, the last frame's age, the silence and the status texts from
 * these. A close clears everything, and the next open restarts the totals from the count seen
 * then.
 */
#include "core/comm/link_activity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zentaro {

namespace {

double Seconds(TLinkActivity::TClock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

void TLinkActivity::Follow(TTime now, bool portOpen, std::int64_t frameCount)
{
    if (!portOpen) {
        FOpen = false;
        FHistory.clear();
        FLastFrameAt.reset();
        FLastCount = frameCount;
        return;
    }
    // The first sample after opening is only a baseline: it credits none of its frames and seeds
    // the history with a zero total.
    if (!FOpen) {
        FOpen = true;
        FOpenedAt = now;
        FFrames = 0;
        FLastCount = frameCount;
        FHistory.assign(1, {now, 0});
        return;
    }
    // A count below the last one is taken as a restart from zero, so all of it is new: last 100,
    // now 5 adds 5.
    const std::int64_t added = frameCount >= FLastCount ? frameCount - FLastCount : frameCount;
    FLastCount = frameCount;
    if (added > 0) {
        FFrames += added;
        FLastFrameAt = now;
    }
    FHistory.push_back({now, FFrames});
    // Keep one entry at or before the window's start, to count from.
    while (FHistory.size() > 2 && FHistory[1].Time <= now - RateWindow)
        FHistory.pop_front();
}

double TLinkActivity::FramesPerSecond(TTime now) const
{
    if (!FOpen || FHistory.empty())
        return 0.0;
    const TCount& from = FHistory.front();
    // The span is at least one second, so a burst right after opening is not inflated: 3 frames
    // 0.2 s after open give 3/s, not 15/s.
    const double span = std::max(Seconds(now - from.Time), 1.0);
    return static_cast<double>(FFrames - from.Frames) / span;
}

std::optional<TLinkActivity::TClock::duration> TLinkActivity::LastFrameAge(TTime now) const
{
    if (!FOpen || !FLastFrameAt)
        return std::nullopt;
    return now - *FLastFrameAt;
}

TLinkActivity::TClock::duration TLinkActivity::Silence(TTime now) const
{
    if (!FOpen)
        return TClock::duration::zero();
    // With no frame yet, the silence counts from the open.
    return now - FLastFrameAt.value_or(FOpenedAt);
}

std::string TLinkActivity::RateText(TTime now) const
{
    if (!FOpen)
        return {};
    char text[80];
    const auto rate = static_cast<long>(std::lround(FramesPerSecond(now)));
    const auto age = LastFrameAge(now);
    if (!age) {
        std::snprintf(text, sizeof text, "%ld rámců/s, zatím žádný rámec", rate);
        return text;
    }
    // Tenths of a second with a decimal comma.
    const long tenths = std::lround(Seconds(*age) * 10.0);
    // An age of 2.46 s rounds to 25 tenths and prints as 2,5 s.
    std::snprintf(text, sizeof text, "%ld rámců/s, poslední před %ld,%ld s", rate, tenths / 10, tenths % 10);
    return text;
}

std::string TLinkActivity::WarningText(TTime now) const
{
    if (!Silent(now))
        return {};
    // Whole seconds, truncated: 7.9 s of silence shows as 7.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Silence(now)).count();
    return "Karta neodpovídá: žádný rámec " + std::to_string(seconds) + " s";
}

}  // namespace zentaro
