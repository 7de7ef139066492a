#include "core/engine/monitoring.h"

#include "core/comm/comm_serial_port.h"
#include "core/record/monitoring_log.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zentaro {

namespace {

bool Driving(const TCardState& s) { return s.ReleOutputs.Upward || s.ReleOutputs.Downward; }

double SpanSeconds(TDateTime earlier, TDateTime later) { return (later - earlier) * 24 * 3600; }

}  // namespace

TMonitoring::TMonitoring(TMainThreadDispatcher& dispatcher)
{
    ErrorCodes.InitErrorCodes();
    CommPort = std::make_unique<TCommSerialPort>(dispatcher);
    CommMonitoringFrame = std::make_unique<TCommMonitoringFrame>();
    CustomStateView = std::make_unique<TCardOneStateList>();
    InitCustomStateView();
    CommMonitoringFrame->PinRaw.Connect(CommPort->Pin);
    Pin.Connect(CommMonitoringFrame->PinFrame);
    Pin.OnReceive = [this](TMemoryStreamEx& frame) { FrameReceived(frame); };
}

TMonitoring::~TMonitoring()
{
    // The port goes first: its workers must not deliver into a half-destroyed engine.
    if (CommPort)
        CommPort->SetOpen(false);
    Pin.Disconnect();
}

void TMonitoring::SetCurrentLog(TMonitoringLog* log)
{
    FCarried.reset();
    if (log != FCurrentLog) {
        PhaseLastIndex = {-10, -10, -10};
        LastFrameChangeIndex = -1;
        ProposedTimeCutIndex = 0;
        ProposedTimeCutAdded = false;
        for (TFrameData& frame : LastFrame)
            frame.fill(0);
    }
    FCurrentLog = log;
    if (log != nullptr)
        log->ErrorCodes = &ErrorCodes;
    UpdateSettledPart();
}

void TMonitoring::ContinueIn(TMonitoringLog* log)
{
    std::optional<TTimeSample> last;
    if (FCurrentLog != nullptr && !FCurrentLog->TimeSamples().Empty())
        last = FCurrentLog->TimeSamples().Last();
    SetCurrentLog(log);
    FCarried = std::move(last);
}

void TMonitoring::SetEnabled(bool value, bool openPort)
{
    FEnabled = value;
    if (!value) {
        CommPort->SetOpen(false);
        return;
    }
    // Enabling without a record only opens the port; frames are dropped until
    // a record becomes current.
    if (FCurrentLog != nullptr)
        FCurrentLog->ErrorCodes = &ErrorCodes;
    for (TFrameData& frame : LastFrame)
        frame.fill(0);
    if (openPort)
        CommPort->SetOpen(true);
}

void TMonitoring::Notify(TMonitoringFrame frame)
{
    if (FOnDataFrame)
        FOnDataFrame(frame);
}

void TMonitoring::AddEvent(TLiftDeviceError error, std::int32_t index)
{
    FCurrentLog->AddEvent(error, index, Clock());
}

std::int32_t TMonitoring::FirstRemovableIndex() const
{
    if (FCurrentLog == nullptr || RecordMode == rmAll)
        return std::numeric_limits<std::int32_t>::max();
    const std::int32_t n = FCurrentLog->TimeSamples().Count();
    if (n == 0)
        return 0;
    // What the next frame decides, as ApplyRecordMode decides it. In the
    // after-window nothing is cut, and the window start it leaves with is the
    // newest sample of that moment: every sample held now stays. Otherwise the
    // next cut removes the window start, or sample 0 in the event mode while
    // the record holds no event; the window start only moves forward.
    const bool events = RecordMode == rmPartsEvent;
    const bool anyEvent = !FCurrentLog->Events().empty();
    const std::int32_t proposed = std::min(ProposedTimeCutIndex, n - 1);
    const std::int32_t lastIndex = events ? FCurrentLog->LastErrorEventIndex : LastFrameChangeIndex;
    if (anyEvent && proposed <= lastIndex)
        return n;
    if (events && !anyEvent)
        return 0;
    return std::max(proposed, 0);
}

void TMonitoring::UpdateSettledPart()
{
    if (FCurrentLog != nullptr)
        FCurrentLog->SetUnsettledFrom(FirstRemovableIndex());
}

void TMonitoring::FrameReceived(TMemoryStreamEx& frame)
{
    frame.SetPosition(0);
    const std::uint8_t command = frame.ReadByte();
    if (command == FrameCommandGroupControl && frame.Size() >= 6) {
        // Group control does not touch the record; its list window reads it.
        GroupDataBlock.MessageType = frame.ReadByte();
        GroupDataBlock.Address = frame.ReadByte();
        frame.ReadBuffer(GroupDataBlock.Data.data(), GroupDataBlock.Data.size());
        if (FOnDataFrame)
            FOnDataFrame(mfGroupControl);
        return;
    }
    if (FCurrentLog == nullptr || command != FrameCommandMonitoring)
        return;
    const std::uint8_t kind = frame.ReadByte();
    TFrameData payload{};
    frame.ReadBuffer(payload.data(), payload.size());
    switch (kind) {
    case FrameKindFirmware: {
        std::string firmware(reinterpret_cast<const char*>(payload.data()), FirmwareSize);
        if (OnCardBlock)
            OnCardBlock(&firmware, nullptr);
        FCurrentLog->Modified = true;
        FCurrentLog->SetFirmware(std::move(firmware));
        Notify(mfA0);
        break;
    }
    case FrameKindParameters: {
        TCardParameters parameters;
        std::copy_n(payload.begin(), parameters.size(), parameters.begin());
        if (OnCardBlock)
            OnCardBlock(nullptr, &parameters);
        FCurrentLog->Modified = true;
        FCurrentLog->SetParameters(parameters);
        Notify(mfA1);
        break;
    }
    case FrameKindState:
        StateFrame(payload);
        break;
    default:
        break;
    }
}

void TMonitoring::StateFrame(TFrameData payload)
{
    const TDateTime now = Clock();
    if (OnStateFrame)
        OnStateFrame(now);
    TMonitoringLog& log = *FCurrentLog;
    // Raised before the record announces anything, so that its observers see it.
    log.Modified = true;
    // The three phase flags and the serial-protocol flag are always reported set.
    payload[17] |= 0x07;
    payload[14] |= 0x01;

    const TTimeSampleList& samples = log.TimeSamples();
    const std::int32_t n = samples.Count();
    const auto eventsBefore = static_cast<std::int32_t>(log.Events().size());
    log.FloorInfo[0].FrameCaptured += 1;
    // The sample before this frame: the record's last, or the former
    // record's last when this one continues it.
    const std::optional<TTimeSample> carried = n == 0 ? std::exchange(FCarried, std::nullopt) : std::nullopt;
    const TCardState* preceding = n > 0 ? samples.Last().CardState() : carried ? carried->CardState() : nullptr;

    // What the frame brings is decided against the preceding state, but goes
    // into the record only after the sample it refers to, so that whoever
    // follows the record finds that sample in it.
    std::vector<TLiftDeviceError> errors;
    enum class TRideStep { None, Start, End } ride = TRideStep::None;
    std::int32_t countedFrom = FloorCount;
    std::int32_t countedTo = -1;
    const auto count = [&log, &countedFrom, &countedTo](std::size_t station, std::int32_t TFloorInfo::*counter) {
        log.FloorInfo[station].*counter += 1;
        countedFrom = std::min(countedFrom, static_cast<std::int32_t>(station));
        countedTo = std::max(countedTo, static_cast<std::int32_t>(station));
    };

    TTimeSample sample;
    if (n > 0 && TMonitoringLog::CompareFrame(payload, LastFrame[mfA5])) {
        sample = TTimeSample::Shared(now, samples.Last());
    } else {
        LastFrameChangeIndex = n - 1;
        TCardState state;
        if (preceding != nullptr)
            state.Assign(*preceding);
        state.SetAsFrame(payload);

        if (state.ErrorNumber != 0)
            errors.push_back(CardErrorNumberToError(state.ErrorNumber));

        if (preceding != nullptr) {
            const TCardState& prev = *preceding;
            if (state.Position.UnknownFloor && !prev.Position.UnknownFloor)
                errors.push_back(msPositionLost);
            if ((state.InfoLedError & 1) != 0 && (prev.InfoLedError & 1) == 0)
                errors.push_back(msPhaseError);
            if (state.MachineState == 35 && prev.MachineState != 35)
                errors.push_back(msBlockingState);
            if (state.MachineState == 0 && prev.MachineState != 0)
                errors.push_back(msWarmReset);
            if (!state.SafetyCircuit.Main && prev.SafetyCircuit.Main)
                errors.push_back(msSafetyCircuitError);

            if (Driving(state) && (!Driving(prev) || n == 0))
                ride = TRideStep::Start;  // a ride under way goes on in a continuing record
            else if (!Driving(state) && Driving(prev))
                ride = TRideStep::End;
            const std::size_t station = state.Position.Floor;
            if (state.Position.Floor != prev.Position.Floor)
                count(station, &TFloorInfo::CrossCount);
            if (!state.LiftMoving && prev.LiftMoving)
                count(station, &TFloorInfo::StopCount);
            const auto countNewCalls = [&count](std::uint32_t current, std::uint32_t before,
                                                std::int32_t TFloorInfo::*counter) {
                if (current == before)
                    return;
                const std::uint32_t added = current & ~before;
                for (std::size_t floor = 0; floor < static_cast<std::size_t>(FloorCount); ++floor)
                    if ((added >> floor) & 1)
                        count(floor, counter);
            };
            countNewCalls(state.CabinChoices, prev.CabinChoices, &TFloorInfo::ChoiceCabin);
            countNewCalls(state.ExternalChoicesDownward, prev.ExternalChoicesDownward, &TFloorInfo::ChoiceExternalDown);
            countNewCalls(state.ExternalChoicesUpward, prev.ExternalChoicesUpward, &TFloorInfo::ChoiceExternalUp);
            if (!errors.empty())
                count(station, &TFloorInfo::EventCount);
            log.FloorInfo[station].FrameChanged += 1;
        }
        sample = TTimeSample(now, state);
    }

    ApplyRecordMode(std::move(sample), eventsBefore, !errors.empty());

    // A time cut may have moved the new sample down by one.
    const std::int32_t index = samples.Count() - 1;
    for (const TLiftDeviceError error : errors)
        AddEvent(error, index);
    if (ride == TRideStep::Start)
        log.StartRide(index);
    else if (ride == TRideStep::End)
        log.EndRide(index);

    const TDateTime previousTime = index >= 1 ? samples[index - 1].Time : carried ? carried->Time : now;
    if (samples[index].Time - previousTime > 1.0 / 86400)
        AddEvent(msDataFrameReceiveBreak, index);
    if (countedTo >= countedFrom)
        log.AnnounceFloorInfo(countedFrom, countedTo - countedFrom + 1);

    LastFrame[mfA5] = payload;
    UpdateSettledPart();
    Notify(mfA5);
}

void TMonitoring::ApplyRecordMode(TTimeSample sample, std::int32_t eventsBefore, bool frameEvents)
{
    TMonitoringLog& log = *FCurrentLog;
    const TTimeSampleList& samples = log.TimeSamples();
    const std::int32_t n = samples.Count();
    if (n == 0 || RecordMode == rmAll) {
        log.AppendSample(std::move(sample));
        return;
    }
    const bool events = RecordMode == rmPartsEvent;
    // The frame's own events, added after its sample, stand at the newest position.
    const std::int32_t lastIndex = events ? (frameEvents ? n : log.LastErrorEventIndex) : LastFrameChangeIndex;
    const std::int32_t after = std::max(0, events ? RecordTimeAfterEvent : RecordTimeAfterChange);
    const std::int32_t before = std::max(0, events ? RecordTimeBeforeEvent : RecordTimeBeforeChange);

    if (ProposedTimeCutIndex >= n)
        ProposedTimeCutIndex = n - 1;

    if (eventsBefore > 0 && ProposedTimeCutIndex <= lastIndex) {
        // After-window: keep everything until the after-time has passed.
        const std::int32_t k = std::clamp(lastIndex, 0, n - 1);
        const TDateTime windowStart = samples[k].Time;
        log.AppendSample(std::move(sample));
        if (SpanSeconds(windowStart, samples.Last().Time) > after) {
            ProposedTimeCutIndex = samples.Count() - 1;
            ProposedTimeCutAdded = false;
        }
        return;
    }

    // Before-window: a sliding window of the before-length starting at k.
    const std::int32_t k = events && eventsBefore == 0 ? 0 : std::max(0, ProposedTimeCutIndex);
    if (SpanSeconds(samples[k].Time, samples[n - 1].Time) <= before) {
        log.AppendSample(std::move(sample));
        return;
    }
    if (!ProposedTimeCutAdded) {
        AddEvent(msTimeCut, ProposedTimeCutIndex);
        ProposedTimeCutAdded = true;
    }
    RemoveSample(k, sample);
    log.AppendSample(std::move(sample));
}

void TMonitoring::RemoveSample(std::int32_t k, TTimeSample& pending)
{
    TMonitoringLog& log = *FCurrentLog;
    // The pending sample may share the state of the very sample that goes; it
    // then has to carry that state as its own change, or the saved record would
    // lose it.
    if (k == log.TimeSamples().Count() - 1 && !pending.Change())
        pending = TTimeSample(pending.Time, *pending.CardState());
    log.RemoveSample(k);
}

}  // namespace zentaro
