#pragma once

#include "core/base/job_progress.h"

#include <functional>
#include <optional>
#include <string>

namespace zentaro {

// How the progress window turns a job's reports into what it shows. Kept
// apart from the window so the rules can be checked without a display.
// Thread: any; the functions keep no state.

// Bar position (0..101) after the job reported value (0..1). The bar never
// moves back, and any progress at all shows at least one step so the user
// sees that the job is alive.
int NextProgressPosition(int position, double value);

// Seconds left by linear extrapolation, or nothing while the estimate is too
// rough to show: before the bar is past 4 or while nothing is reported. In
// whole seconds rounded up and at least one, since it is asked only while the
// job runs.
std::optional<double> RemainingSeconds(int position, double progress, double elapsedSeconds);

// The remaining time as a time of day, "H:mm:ss"; a day or more wraps round.
std::string FormatRemainingTime(double seconds);

// Sleep for jobs that ends early once the user cancels: delayMs mod 100 first,
// then whole 100 ms steps, checking the cancel flag before each.
// sleep defaults to the real clock; tests pass their own.
void TermSleep(const TJobProgress& job, int delayMs, const std::function<void(int ms)>& sleep = {});

}  // namespace zentaro
