#include "core/session/recording_session.h"

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/buffered_file_stream.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace zentaro {

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// A name a new record must not take: a file is there, or another recorder
// has claimed it.
bool Taken(const std::string& path) { return Exists(path) || TRecordLock::HeldElsewhere(path); }

// Frames of a card are the same card: a block counts only once the record
// has one (no firmware yet, or parameters all zero, is no block at all).
bool Known(const TCardParameters& parameters)
{
    return std::any_of(parameters.begin(), parameters.end(), [](std::uint8_t b) { return b != 0; });
}

}  // namespace

TRecordingSession::TRecordingSession(TMonitoring& engine) : FEngine(engine)
{
    FEngine.CommPort->OnDeviceLost = [this](TCustomCommPort&) { OnDeviceLost(); };
    FEngine.OnCardBlock = [this](const std::string* firmware, const TCardParameters* parameters) {
        CardBlock(firmware, parameters);
    };
}

TRecordingSession::~TRecordingSession()
{
    FEngine.SetEnabled(false);
    FEngine.CommPort->OnDeviceLost = nullptr;
    FEngine.OnCardBlock = nullptr;
    if (FEngine.CurrentLog() == FRecord.get())
        FEngine.SetCurrentLog(nullptr);
}

void TRecordingSession::Tell(TSessionEventKind kind, std::string file, std::string message, TAppendResult result)
{
    if (OnStatus)
        OnStatus({kind, std::move(file), std::move(message), result});
}

void TRecordingSession::SaveFailed(const std::string& file, const std::string& why)
{
    ++FFailedSaves;
    FLastFailure = why;
    Tell(TSessionEventKind::SaveFailed, file, why);
}

void TRecordingSession::SetRecord(std::unique_ptr<TMonitoringLog> log)
{
    if (FRecording)
        throw std::logic_error("the record cannot change while recording");
    FLock.Release();
    FRecord = std::move(log);
    FEngine.SetCurrentLog(FRecord.get());
}

std::unique_ptr<TMonitoringLog> TRecordingSession::TakeRecord()
{
    if (FRecording)
        throw std::logic_error("the record cannot change while recording");
    FLock.Release();
    FEngine.SetCurrentLog(nullptr);
    return std::move(FRecord);
}

bool TRecordingSession::Claim() { return FRecord != nullptr && FLock.Take(FRecord->FileName); }

bool TRecordingSession::RecordedElsewhere(const std::string& path) const
{
    return !FLock.Holds(path) && TRecordLock::HeldElsewhere(path);
}

bool TRecordingSession::WasRecordingWhenEnded(const std::string& path) { return TRecordLock::LeftBehind(path); }

void TRecordingSession::CreateFile(bool replace)
{
    if (FRecord)
        FRecord->WriteWholeFile(FRecord->FileName, TAppendScope::Settled, replace);
}

void TRecordingSession::Start(TTime now, bool openPort)
{
    if (!FRecord)
        throw std::logic_error("nothing to record into");
    // A folder that cannot be made now is a failed save, not a reason to
    // lose what the card sends: recording goes on in memory, and the claim
    // is tried again with each save.
    std::string unclaimable;
    try {
        if (!Claim())
            throw ERecordBusy(FRecord->FileName);
    } catch (const EFOpenError& e) {
        unclaimable = e.what();
    }
    FEngine.SetCurrentLog(FRecord.get());
    FEngine.SetEnabled(true, openPort);
    FRecording = true;
    FDeviceLost = false;
    FLastPoll = now;
    RestartSavePeriod(now);
    if (!unclaimable.empty())
        SaveFailed(FRecord->FileName, unclaimable);
}

bool TRecordingSession::Stop(TStop how)
{
    const bool was = FRecording;
    FEngine.SetEnabled(false);
    FRecording = false;
    FDeviceLost = false;
    bool saved = true;
    // Nothing more will be cut: the final save writes the rest of the record.
    if (was && how != TStop::Pause && ContinuousSave && FRecord && FRecord->Modified)
        saved = SaveNow(TAppendScope::Everything);
    if (how == TStop::Final)
        FLock.Release();
    else if (how == TStop::ProgramEnd)
        FLock.Release(was);
    return saved;
}

void TRecordingSession::RestartSavePeriod(TTime now)
{
    FNextSave = now + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(SavePeriod));
}

void TRecordingSession::SetNextSave(TTime now)
{
    const auto period = std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(SavePeriod));
    if (period.count() <= 0)
        return;
    // Periods missed meanwhile are skipped, not made up; the grid stays.
    if (now >= FNextSave)
        FNextSave += period * ((now - FNextSave) / period + 1);
}

TRecordingSession::TTime TRecordingSession::Poll(TTime now)
{
    FLastPoll = now;
    const TTime idle = TTime::max();
    if (!FRecording)
        return idle;
    if (FDeviceLost)
        ProbeDevice(now);
    const bool saving = ContinuousSave && SavePeriod > 0;
    if (saving && now >= FNextSave) {
        if (FRecord && FRecord->Modified)
            SaveNow(TAppendScope::Settled);
        SetNextSave(now);
    }
    TTime next = saving ? FNextSave : idle;
    if (FDeviceLost)
        next = std::min(next, FNextProbe);
    return next;
}

bool TRecordingSession::SaveNow(TAppendScope scope)
{
    if (!FRecord)
        return true;
    TMonitoringLog& log = *FRecord;
    const std::string file = log.FileName;
    try {
        // Recording started without its claim (the folder was missing): the
        // name is claimed before anything is written, or left to its holder.
        if (FRecording && !FLock.Held() && !Claim()) {
            MoveToSibling(scope, "Záznam " + file + " mezitím začal nahrávat jiný program");
            FLastFailure.clear();
            return true;
        }
        switch (const TAppendResult result = log.AppendToFile(file, scope)) {
        case TAppendResult::Appended:
        case TAppendResult::Rewritten:
            Tell(TSessionEventKind::Saved, file, {}, result);
            break;
        case TAppendResult::NotTied:
            // Never written yet (its first save failed, or it was read from
            // a damaged file): written whole, once, never over another file.
            try {
                log.WriteWholeFile(file, scope, false);
                Tell(TSessionEventKind::Saved, file, {}, TAppendResult::Rewritten);
            } catch (const EFileExists&) {
                MoveToSibling(scope, "Soubor záznamu " + file + " mezitím vytvořil jiný program");
            }
            break;
        case TAppendResult::Vanished:
            // Deleted while recording: the record still holds everything and
            // the name is still claimed, so the file is written anew.
            try {
                log.WriteWholeFile(file, scope, false);
                Tell(TSessionEventKind::FileRecreated, file,
                     "Soubor záznamu " + file + " zmizel, záznam byl uložen znovu celý", TAppendResult::Rewritten);
            } catch (const EFileExists&) {
                MoveToSibling(scope, "Soubor záznamu " + file + " nahradil jiný soubor");
            }
            break;
        case TAppendResult::Foreign:
            MoveToSibling(scope, "Soubor záznamu " + file + " změnil jiný program a zůstal, jak jej zanechal");
            break;
        }
    } catch (const std::exception& e) {
        SaveFailed(file, e.what());
        return false;
    }
    FLastFailure.clear();
    return scope == TAppendScope::Settled || !log.Modified;
}

void TRecordingSession::MoveToSibling(TAppendScope scope, const std::string& why)
{
    TMonitoringLog& log = *FRecord;
    const std::string original = log.FileName;
    // A name someone takes between the look and the write is skipped.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string sibling = RecoveredFileName(original, Taken);
        if (!FLock.Take(sibling))
            continue;
        try {
            log.WriteWholeFile(sibling, scope, false);
        } catch (const EFileExists&) {
            continue;
        }
        log.FileName = sibling;
        Tell(TSessionEventKind::FileReplaced, sibling, why + "; záznam pokračuje v souboru " + sibling,
             TAppendResult::Rewritten);
        return;
    }
    throw EFOpenError("Vedle souboru " + original + " nelze založit nový soubor záznamu");
}

void TRecordingSession::OnDeviceLost()
{
    if (!FRecording)
        return;
    FNextProbe = FLastPoll + ProbePeriod;
    // A reconnection that did not take is the same loss, told once.
    if (FDeviceLost)
        return;
    FDeviceLost = true;
    const TCommSerialPort& port = *FEngine.CommPort;
    Tell(TSessionEventKind::DeviceLost, port.DevicePath(),
         "port " + port.DevicePath() + " odpojen" +
             (port.ConnectionProblem().empty() ? std::string() : " (" + port.ConnectionProblem() + ")"));
}

void TRecordingSession::ProbeDevice(TTime now)
{
    TCommSerialPort& port = *FEngine.CommPort;
    if (!port.Enabled()) {
        if (now < FNextProbe)
            return;
        // The same path: a /dev/serial/by-id name finds the adapter on
        // whichever node it comes back. Opening never waits on the device.
        port.SetOpen(true);
        if (!port.Enabled()) {
            FNextProbe = now + ProbePeriod;
            return;
        }
    }
    // A network port is back once connected; a failed attempt closes it,
    // and the next one is a probe period later.
    if (!port.Connected()) {
        FNextProbe = now + ConnectCheckPeriod;
        return;
    }
    FDeviceLost = false;
    // The frame cut by the unplug is gone; it must not count as a bad frame.
    FEngine.CommMonitoringFrame->InputDataState = 0;
    Tell(TSessionEventKind::DeviceBack, port.DevicePath(), "port " + port.DevicePath() + " znovu připojen");
}

void TRecordingSession::CardBlock(const std::string* firmware, const TCardParameters* parameters)
{
    if (!FRecording || !FRecord || FRecord->TimeSamples().Empty())
        return;
    const TMonitoringLog& log = *FRecord;
    const bool other = firmware != nullptr ? !log.Firmware().empty() && *firmware != log.Firmware()
                                           : parameters != nullptr && Known(log.Parameters()) &&
                                                 *parameters != log.Parameters();
    if (other)
        StartNewRecord();
}

void TRecordingSession::StartNewRecord()
{
    const std::string former = FRecord->FileName;
    // The former record is complete: its final save, unsettled tail and all.
    if (ContinuousSave)
        SaveNow(TAppendScope::Everything);
    auto next = std::make_unique<TMonitoringLog>();
    next->ErrorCodes = FRecord->ErrorCodes;
    next->FileName = NewRecordName(fs::path(former).parent_path().string());
    std::unique_ptr<TMonitoringLog> old = std::exchange(FRecord, std::move(next));
    if (!FLock.Take(FRecord->FileName))
        FLock.Release();
    FEngine.SetCurrentLog(FRecord.get());
    // Those who show the record let go of the former one before it goes.
    Tell(TSessionEventKind::NewRecord, FRecord->FileName,
         "Karta poslala jiný firmware nebo parametry, než má záznam " + former +
             "; ten zůstal beze změny a záznam pokračuje v novém souboru " + FRecord->FileName);
    if (ContinuousSave) {
        try {
            CreateFile(false);
        } catch (const std::exception& e) {
            SaveFailed(FRecord->FileName, e.what());
        }
    }
}

std::string TRecordingSession::NewRecordName(const std::string& folder)
{
    const fs::path base(folder);
    const fs::path named(RecordFileNameFor(Now()));
    std::string name = (base / named).string();
    for (int n = 2; Taken(name); ++n)
        name = (base / (named.stem().string() + "_" + std::to_string(n) + named.extension().string())).string();
    return name;
}

}  // namespace zentaro
