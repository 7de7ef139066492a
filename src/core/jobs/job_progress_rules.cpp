/*
 * Turns job progress reports into the progress window's bar position and remaining-time text, and
 * provides a sleep that jobs can cut short.
 */
#include "core/jobs/job_progress_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace zentaro {

int NextProgressPosition(int position, double value)
{
    const double scaled = std::min(value, 1.0) * 100.0;
    // Written so that NaN keeps the position.
    if (!(static_cast<double>(position) < scaled))
        return position;
    // Truncating and adding one makes any progress visible: from position 0, value 0.003 gives 1,
    // 0.5 gives 51 and 1 gives 101.
    return static_cast<int>(scaled) + 1;
}

std::optional<double> RemainingSeconds(int position, double progress, double elapsedSeconds)
{
    // Example: at position 10 with progress 0.25 after 30 s the estimate is 30 / 0.25 * 0.75 = 90
    // s; NaN progress fails the test and gives nothing.
    if (position <= 4 || !(progress > 0.0))
        return std::nullopt;
    // Whole seconds, rounded up: a job that still runs never reads as done.
    return std::max(1.0, std::ceil(elapsedSeconds / progress * (1.0 - progress)));
}

std::string FormatRemainingTime(double seconds)
{
    constexpr long long day = 24 * 60 * 60;
    // Non-finite or non-positive input reads 0:00:00; 90061 s wraps to 3661 and is written
    // 1:01:01.
    long long whole = std::isfinite(seconds) && seconds > 0.0
                          ? static_cast<long long>(std::fmod(seconds, static_cast<double>(day)))
                          : 0;
    const int h = static_cast<int>(whole / 3600);
    const int m = static_cast<int>(whole / 60 % 60);
    const int s = static_cast<int>(whole % 60);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", h, m, s);
    return text;
}

void TermSleep(const TJobProgress& job, int delayMs, const std::function<void(int ms)>& sleep)
{
    if (delayMs <= 0)
        return;
    const auto pause = [&sleep](int ms) {
        if (sleep)
            sleep(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    // The remainder is slept first without a cancel check, so 250 ms becomes 50 ms and then two
    // checked 100 ms steps.
    if (delayMs % 100 > 0)
        pause(delayMs % 100);
    for (int i = 0; i < delayMs / 100; ++i) {
        if (job.GetTerminate())
            return;
        pause(100);
    }
}

}  // namespace zentaro
