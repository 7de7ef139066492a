#include "core/session/recording_session.h"

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/buffered_file_stream.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <charconv>
#include <limits>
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

std::optional<TSplit> ParseSplit(const std::string& text)
{
    if (text == "daily")
        return TSplit{true, 0};
    if (text == "none")
        return TSplit{};
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || last == text.data())
        return std::nullopt;
    const std::string unit(last, end);
    const int shift = unit.empty() ? 0 : unit == "k" || unit == "K" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
    if (shift < 0 || value > (std::numeric_limits<std::int64_t>::max() >> shift))
        return std::nullopt;
    const std::int64_t bytes = value << shift;
    if (bytes < MinSplitBytes)
        return std::nullopt;
    return TSplit{false, bytes};
}

TRecordingSession::TRecordingSession(TMonitoring& engine) : FEngine(engine)
{
    FEngine.CommPort->OnDeviceLost = [this](TCustomCommPort&) { OnDeviceLost(); };
    FEngine.OnCardBlock = [this](const std::string* firmware, const TCardParameters* parameters) {
        CardBlock(firmware, parameters);
    };
    FEngine.OnStateFrame = [this](TDateTime time) { SplitIfDue(time); };
}

TRecordingSession::~TRecordingSession()
{
    FEngine.SetEnabled(false);
    FEngine.CommPort->OnDeviceLost = nullptr;
    FEngine.OnCardBlock = nullptr;
    FEngine.OnStateFrame = nullptr;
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
    FFirstFile = FRecord->FileName;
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
        // The file's own size, as saved: what the record holds in memory says
        // little about it.
        if (Split.Bytes > 0 && FRecord) {
            std::error_code error;
            const std::uintmax_t bytes = fs::file_size(FRecord->FileName, error);
            FSizeReached = !error && bytes >= static_cast<std::uintmax_t>(Split.Bytes);
        }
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
    FSplitHeld = false;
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
        StartNewRecord(false, "Karta poslala jiný firmware nebo parametry, než má záznam " + log.FileName +
                                  "; ten zůstal beze změny",
                       FEngine.Clock(), NewRecordName(fs::path(log.FileName).parent_path().string(), FEngine.Clock()));
}

void TRecordingSession::SplitIfDue(TDateTime time)
{
    if (!FRecording || !FRecord || FRecord->TimeSamples().Empty() || !Split.Any() || FSplitHeld)
        return;
    const TMonitoringLog& log = *FRecord;
    // Local time: a day begins at the whole number. A clock set back does not
    // split; a split held by a failed save happens once a save succeeds.
    if (Split.Daily && std::floor(time) > std::floor(log.TimeSamples()[0].Time))
        StartNewRecord(true, "Záznam " + log.FileName + " uzavřen o půlnoci", time, SplitPartName(FFirstFile, time));
    else if (FSizeReached)
        StartNewRecord(true, "Záznam " + log.FileName + " uzavřen po dosažení velikosti " +
                                 std::to_string(Split.Bytes) + " B",
                       time, SplitPartName(FFirstFile, time));
}

void TRecordingSession::StartNewRecord(bool carryOn, const std::string& why, TDateTime at, const std::string& name)
{
    // The former record is complete: its final save, unsettled tail and all.
    // A split always saves, and only goes on once nothing is left unwritten.
    const bool save = ContinuousSave || carryOn;
    if (save && !SaveNow(TAppendScope::Everything) && carryOn) {
        FSplitHeld = true;
        return;
    }
    const std::string former = FRecord->FileName;
    auto next = std::make_unique<TMonitoringLog>(at);
    next->ErrorCodes = FRecord->ErrorCodes;
    next->FileName = name;
    if (carryOn) {
        // The same card: the next file tells what it is too.
        next->SetFirmware(FRecord->Firmware());
        next->SetParameters(FRecord->Parameters());
    }
    std::unique_ptr<TMonitoringLog> old = std::exchange(FRecord, std::move(next));
    FClosedFiles.push_back(former);
    FSizeReached = false;
    // A name that cannot be claimed now is claimed with the next save.
    try {
        if (!FLock.Take(FRecord->FileName))
            FLock.Release();
    } catch (const EFOpenError&) {
        FLock.Release();
    }
    if (carryOn)
        FEngine.ContinueIn(FRecord.get());
    else
        FEngine.SetCurrentLog(FRecord.get());
    // Those who show the record let go of the former one before it goes.
    Tell(TSessionEventKind::NewRecord, FRecord->FileName,
         why + "; záznam pokračuje v novém souboru " + FRecord->FileName);
    if (save) {
        try {
            CreateFile(false);
        } catch (const std::exception& e) {
            SaveFailed(FRecord->FileName, e.what());
        }
    }
}

std::string TRecordingSession::NewRecordName(const std::string& folder) { return NewRecordName(folder, Now()); }

std::string TRecordingSession::SplitPartName(const std::string& first, TDateTime at)
{
    const fs::path path(first);
    std::string stem = path.stem().string();
    // "2026-12-13_10-56-20", perhaps with "_2" after it.
    auto isStamp = [](std::string_view text) {
        static constexpr std::string_view shape = "dddd-dd-dd_dd-dd-dd";
        if (text.size() != shape.size())
            return false;
        for (std::size_t k = 0; k < shape.size(); ++k)
            if (shape[k] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[k])) : text[k] != shape[k])
                return false;
        return true;
    };
    std::string_view base = stem;
    if (const auto underscore = base.rfind('_'); underscore != std::string_view::npos && underscore + 1 < base.size() &&
        base.find_first_not_of("0123456789", underscore + 1) == std::string_view::npos && underscore >= 19 &&
        isStamp(base.substr(underscore - 19, 19)))
        base = base.substr(0, underscore);
    std::string prefix;
    if (base.size() >= 19 && isStamp(base.substr(base.size() - 19)))
        prefix = std::string(base.substr(0, base.size() - 19));
    else
        prefix = std::string(base) + "_";
    const std::string stamp = fs::path(RecordFileNameFor(at)).stem().string();
    const std::string extension = path.has_extension() ? path.extension().string() : std::string(".mon");
    const fs::path folder = path.parent_path();
    std::string name = (folder / (prefix + stamp + extension)).string();
    for (int n = 2; Taken(name); ++n)
        name = (folder / (prefix + stamp + "_" + std::to_string(n) + extension)).string();
    return name;
}

std::string TRecordingSession::NewRecordName(const std::string& folder, TDateTime at)
{
    const fs::path base(folder);
    const fs::path named(RecordFileNameFor(at));
    std::string name = (base / named).string();
    for (int n = 2; Taken(name); ++n)
        name = (base / (named.stem().string() + "_" + std::to_string(n) + named.extension().string())).string();
    return name;
}

}  // namespace zentaro
