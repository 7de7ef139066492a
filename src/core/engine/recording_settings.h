#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zentaro {

// A whole-number setting of recording: its name in the settings and on the
// command line, its default and the values it may take. The settings store,
// the options dialog, zentaro-cli and the tests all take these from here.
struct TRecordingSetting {
    std::string_view Key;
    std::string_view Option;  // zentaro-cli's option, empty when it has none
    std::int32_t Default;
    std::int32_t Minimum;
    std::int32_t Maximum;

    std::int32_t Clamp(std::int32_t value) const
    {
        return value < Minimum ? Minimum : value > Maximum ? Maximum : value;
    }
};

// Seconds around events and changes kept by the windowed record modes. A day
// at most: the window is held in memory until it settles.
inline constexpr TRecordingSetting RecordTimeBeforeEventSetting{"RecordTimeBeforeEvent", "--before-event", 10, 0, 86400};
inline constexpr TRecordingSetting RecordTimeAfterEventSetting{"RecordTimeAfterEvent", "--after-event", 5, 0, 86400};
inline constexpr TRecordingSetting RecordTimeBeforeChangeSetting{"RecordTimeBeforeChange", "--before-change", 5, 0,
                                                                 86400};
inline constexpr TRecordingSetting RecordTimeAfterChangeSetting{"RecordTimeAfterChange", "--after-change", 5, 0, 86400};
// Seconds between continuous saves; 0 saves only when recording stops. Beyond
// a day a timer's interval in milliseconds would overflow.
inline constexpr TRecordingSetting ContinuousSavePeriodSetting{"ContinuousSavePeriod", "--append-every", 60, 0, 86400};
// The record mode's number (all, around events, around changes). The program
// starts in the mode around changes; zentaro-cli records everything unless
// told otherwise, as a recorder left alone should.
inline constexpr TRecordingSetting RecordModeSetting{"RecordMode", "", 2, 0, 2};

inline constexpr std::array<const TRecordingSetting*, 6> RecordingSettings{
    &RecordTimeBeforeEventSetting,  &RecordTimeAfterEventSetting, &RecordTimeBeforeChangeSetting,
    &RecordTimeAfterChangeSetting, &ContinuousSavePeriodSetting, &RecordModeSetting};

}  // namespace zentaro
