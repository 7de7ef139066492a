#pragma once

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_pin.h"
#include "core/format/ole_date.h"
#include "core/card/card_state.h"
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/engine/recording_settings.h"
#include "core/record/monitoring_log.h"
#include "core/record/time_sample.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zentaro {

class TCommSerialPort;
class TMainThreadDispatcher;
class TMonitoringLog;

enum TMonitoringFrame : std::uint8_t { mfA0, mfA1, mfA5, mfGroupControl };
enum TRecordMode : std::uint8_t { rmAll, rmPartsEvent, rmPartsChange };

using TOnDataFrame = std::function<void(TMonitoringFrame frame)>;

struct TGroupControlFrameData {
    std::uint8_t MessageType = 0;
    std::uint8_t Address = 0;
    std::array<std::uint8_t, 3> Data{};
};

// Turns checked frames into the current record: stores the card's firmware and
// parameter blocks, decodes state frames, detects events and rides, keeps the
// station statistics and applies the record mode. Owns the serial port
// adapter, the frame receiver, the signal catalogue and the error codes; holds
// the current record without owning it.
//
// After every state frame it tells the record from which sample on a later
// time cut may still remove or renumber samples, so that continuous saving
// writes only what stays.
//
// Thread: the main thread (frames arrive through synchronous calls from the
// port's reader).
class TMonitoring {
public:
    // The dispatcher carries the port's notifications to the main thread.
    explicit TMonitoring(TMainThreadDispatcher& dispatcher);
    TMonitoring(const TMonitoring&) = delete;
    TMonitoring& operator=(const TMonitoring&) = delete;
    ~TMonitoring();

    std::array<std::int32_t, 3> PhaseLastIndex{-10, -10, -10};
    std::int32_t LastFrameChangeIndex = -1;
    std::int32_t ProposedTimeCutIndex = 0;
    bool ProposedTimeCutAdded = false;
    TRecordMode RecordMode = static_cast<TRecordMode>(RecordModeSetting.Default);
    // Seconds; values below zero act as zero.
    std::int32_t RecordTimeBeforeEvent = RecordTimeBeforeEventSetting.Default;
    std::int32_t RecordTimeAfterEvent = RecordTimeAfterEventSetting.Default;
    std::int32_t RecordTimeBeforeChange = RecordTimeBeforeChangeSetting.Default;
    std::int32_t RecordTimeAfterChange = RecordTimeAfterChangeSetting.Default;
    std::array<TFrameData, 4> LastFrame{};
    TGroupControlFrameData GroupDataBlock;

    TErrorCodeList ErrorCodes;
    TCommPin Pin;
    std::unique_ptr<TCommSerialPort> CommPort;
    std::unique_ptr<TCommMonitoringFrame> CommMonitoringFrame;
    std::unique_ptr<TCardOneStateList> CustomStateView;

    // Sample and event times; the local clock unless a replay sets its own.
    std::function<TDateTime()> Clock = &Now;
    // Told of a firmware block (parameters null) or a parameter block
    // (firmware null) before it goes into the current record; it may make
    // another record current, which then takes the block.
    std::function<void(const std::string* firmware, const TCardParameters* parameters)> OnCardBlock;
    // Told of a state frame's time before the frame goes into the current
    // record; it may make another record current (ContinueIn), which then
    // takes the frame.
    std::function<void(TDateTime time)> OnStateFrame;

    bool Enabled() const { return FEnabled; }
    // False closes the port. True ties the current record to this engine,
    // clears the last frames (so the next state frame is a change) and opens
    // the port, unless openPort is false (a replay feeds the port's receive
    // path itself).
    void SetEnabled(bool value, bool openPort = true);

    TMonitoringLog* CurrentLog() const { return FCurrentLog; }
    // The record is not owned; it is tied to this engine's error codes. Another
    // record than the current one starts afresh: no sample of the former one
    // is compared with, cut or referred to.
    void SetCurrentLog(TMonitoringLog* log);
    // Makes log (empty) the current record as the next part of the same
    // recording: its first state frame is compared with the former record's
    // last state, so that events, a ride under way and a reception break
    // carry on into it.
    void ContinueIn(TMonitoringLog* log);

    // The lowest sample index that a time cut of the current record mode may
    // still remove (beyond the last sample when none can).
    std::int32_t FirstRemovableIndex() const;

    // Told after every handled frame, the record marked modified. The views
    // follow the record's own announcements; this is for what the record does
    // not hold (group control).
    const TOnDataFrame& OnDataFrame() const { return FOnDataFrame; }
    void SetOnDataFrame(TOnDataFrame handler) { FOnDataFrame = std::move(handler); }

    void InitCustomStateView() { zentaro::InitCustomStateView(*CustomStateView); }
    // Replaces the catalogue by a user's view of it.
    void SetCustomStateView(std::unique_ptr<TCardOneStateList> view) { CustomStateView = std::move(view); }

private:
    void FrameReceived(TMemoryStreamEx& frame);
    void StateFrame(TFrameData payload);
    // frameEvents: the frame brings events of its own, added after the sample.
    void ApplyRecordMode(TTimeSample sample, std::int32_t eventsBefore, bool frameEvents);
    void RemoveSample(std::int32_t k, TTimeSample& pending);
    void AddEvent(TLiftDeviceError error, std::int32_t index);
    void UpdateSettledPart();
    void Notify(TMonitoringFrame frame);

    TOnDataFrame FOnDataFrame;
    bool FEnabled = false;
    TMonitoringLog* FCurrentLog = nullptr;
    // The former record's last sample, until the continuing one has its first.
    std::optional<TTimeSample> FCarried;
};

}  // namespace zentaro
