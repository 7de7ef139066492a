// Reading and writing ".mon" record files: a header, 24 station entries and a
// stream of tagged sample, event and ride records.
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"
#include "core/record/record_file_path.h"
#include "core/record/temporary_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zentaro {

namespace {

constexpr std::uint8_t TagSample = 0;
constexpr std::uint8_t TagEvent = 1;
constexpr std::uint8_t TagRide = 2;

constexpr std::size_t FloorEntrySize = 32;
constexpr std::size_t FloorBlockSize = FloorEntrySize * FloorCount;
constexpr std::size_t HeaderFixedSize = 24;  // up to and including the firmware length
constexpr std::size_t MaxFirmwareSize = 255;
// How many of a file's last bytes an append compares with what it last wrote:
// more than the longest record, so that a cut shows however it falls.
constexpr std::int64_t FileTailSize = 64;

// The loader looks at progress and cancellation once per this many records and
// holds TimeSamplesLock for one such batch at a time.
constexpr int RecordsPerBatch = 16384;
// The writer reports once per this many samples.
constexpr int SamplesPerReport = 4096;

// Dates outside the calendar (and NaN) are read as 0.
TDateTime ValidDate(TDateTime value) { return IsValidDate(value) ? value : 0.0; }

void Put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void Put64(std::uint8_t* p, std::uint64_t v)
{
    Put32(p, static_cast<std::uint32_t>(v));
    Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

void PutDate(std::uint8_t* p, TDateTime v) { Put64(p, std::bit_cast<std::uint64_t>(v)); }

std::uint32_t Get32(const std::uint8_t* p)
{
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32); }

TDateTime GetDate(const std::uint8_t* p) { return std::bit_cast<TDateTime>(Get64(p)); }

void EncodeFloorInfo(const std::array<TFloorInfo, FloorCount>& floors, std::uint8_t* out)
{
    for (const TFloorInfo& f : floors) {
        const std::int32_t values[8] = {f.EventCount,  f.CrossCount,       f.StopCount,          f.ChoiceCabin,
                                        f.ChoiceExternalUp, f.ChoiceExternalDown, f.FrameChanged, f.FrameCaptured};
        for (std::int32_t v : values) {
            Put32(out, static_cast<std::uint32_t>(v));
            out += 4;
        }
    }
}

void DecodeFloorInfo(const std::uint8_t* in, std::array<TFloorInfo, FloorCount>& floors)
{
    for (TFloorInfo& f : floors) {
        std::int32_t* fields[8] = {&f.EventCount,      &f.CrossCount,         &f.StopCount,     &f.ChoiceCabin,
                                   &f.ChoiceExternalUp, &f.ChoiceExternalDown, &f.FrameChanged, &f.FrameCaptured};
        for (std::int32_t* field : fields) {
            *field = static_cast<std::int32_t>(Get32(in));
            in += 4;
        }
    }
}

// Each record kind is coded by one pair of functions, used by save, load and
// append alike. A record is its tag and a body; version 3 files hold the
// bodies without tags. The decoders take a pointer to the body.
constexpr std::size_t SampleBodySize = 9;   // time, change flag
constexpr std::size_t PayloadSize = 20;     // a change's state, after the flag
constexpr std::size_t EventBodySize = 13;   // time, sample index, kind
constexpr std::size_t RideBodySize = 8;     // start and end sample index
constexpr std::size_t LongestRecord = 1 + SampleBodySize + PayloadSize;

// Sample record: tag, date, change flag and, for a change, the state payload.
// A sample whose state differs from its predecessor's carries the payload even
// if its Change flag says otherwise, so a file is always loadable.
std::size_t EncodeSample(const TTimeSampleList& samples, int index, std::uint8_t* out)
{
    const TTimeSample& sample = samples[index];
    const bool payload = sample.Change() || index == 0 || !sample.SharesStateWith(samples[index - 1]);
    out[0] = TagSample;
    PutDate(out + 1, sample.Time);
    out[9] = payload ? 1 : 0;
    if (!payload)
        return 1 + SampleBodySize;
    const TFrameData frame = sample.CardState()->GetAsFrame();
    std::memcpy(out + 1 + SampleBodySize, frame.data(), frame.size());
    return LongestRecord;
}

struct TSampleFields {
    TDateTime Time;
    const std::uint8_t* Payload;  // nullptr: the state of the sample before
};

// The payload, when there is one, follows the body.
TSampleFields DecodeSample(const std::uint8_t* body)
{
    return {GetDate(body), body[8] != 0 ? body + SampleBodySize : nullptr};
}

std::size_t EncodeEvent(const TDeviceEvent& event, std::uint8_t* out)
{
    out[0] = TagEvent;
    PutDate(out + 1, event.Time);
    Put32(out + 9, static_cast<std::uint32_t>(event.TimeIndex));
    out[13] = static_cast<std::uint8_t>(event.Error);
    return 1 + EventBodySize;
}

struct TEventFields {
    TDateTime Time;
    std::int32_t TimeIndex;
    std::uint8_t Error;
};

TEventFields DecodeEvent(const std::uint8_t* body)
{
    return {GetDate(body), static_cast<std::int32_t>(Get32(body + 8)), body[12]};
}

std::size_t EncodeRide(const TDeviceRide& ride, std::uint8_t* out)
{
    out[0] = TagRide;
    Put32(out + 1, static_cast<std::uint32_t>(ride.StartIndex));
    Put32(out + 5, static_cast<std::uint32_t>(ride.EndIndex));
    return 1 + RideBodySize;
}

struct TRideFields {
    std::int32_t StartIndex;
    std::int32_t EndIndex;
};

TRideFields DecodeRide(const std::uint8_t* body)
{
    return {static_cast<std::int32_t>(Get32(body)), static_cast<std::int32_t>(Get32(body + 4))};
}

void WriteAllAt(int file, const std::uint8_t* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(file, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EFileStreamError(std::string("Chyba zápisu do souboru: ") + std::strerror(n < 0 ? errno : ENOSPC));
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

// A descriptor closed when it goes out of scope.
class THandle {
public:
    THandle() = default;
    explicit THandle(int handle) : FHandle(handle) {}
    ~THandle()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    int Get() const { return FHandle; }
    int Release() { return std::exchange(FHandle, -1); }

private:
    int FHandle = -1;
};

}  // namespace

// Reads the record stream of one file into a record that nobody else sees yet.
class TRecordReader {
public:
    TRecordReader(TMonitoringLog& log, TBufferedFileStream& stream, TJobProgress* job)
        : FLog(log), FStream(stream), FJob(job), FSize(stream.GetSize())
    {
    }

    std::int32_t Int32()
    {
        std::uint8_t b[4];
        FStream.ReadExact(b, 4);
        return static_cast<std::int32_t>(Get32(b));
    }

    void Header()
    {
        FStream.ReadExact(FLog.FParameters.data(), FLog.FParameters.size());
        std::uint8_t length = 0;
        FStream.ReadExact(&length, 1);
        std::string firmware(length, '\0');
        FStream.ReadExact(firmware.data(), length);
        FLog.FFirmware = std::move(firmware);
        FLog.FileFloorInfoPosition = static_cast<std::int32_t>(FStream.Position());
        std::uint8_t block[FloorBlockSize];
        FStream.ReadExact(block, sizeof block);
        DecodeFloorInfo(block, FLog.FloorInfo);
    }

    // One record body read field by field from the stream, which refills its
    // buffer as needed; the caller has read the tag, if the format has one.
    void SampleBody()
    {
        std::uint8_t body[SampleBodySize + PayloadSize];
        FStream.ReadExact(body, SampleBodySize);
        if (body[8] != 0)
            FStream.ReadExact(body + SampleBodySize, PayloadSize);
        AddSample(DecodeSample(body));
    }
    void EventBody()
    {
        std::uint8_t body[EventBodySize];
        FStream.ReadExact(body, sizeof body);
        AddEvent(DecodeEvent(body));
    }
    void RideBody()
    {
        std::uint8_t body[RideBodySize];
        FStream.ReadExact(body, sizeof body);
        AddRide(DecodeRide(body));
    }

    void AddSample(const TSampleFields& sample)
    {
        if (sample.Payload == nullptr) {
            AddUnchanged(sample.Time);
            return;
        }
        TFrameData frame;
        std::memcpy(frame.data(), sample.Payload, frame.size());
        // Decoding into a copy of the previous state keeps the last known
        // station through "station unknown" reports, as live decoding does.
        FLog.FTimeSamples.AddChangeFromLast(ValidDate(sample.Time)).SetAsFrame(frame);
        ++FChanges;
    }

    void AddUnchanged(TDateTime time)
    {
        if (FLog.FTimeSamples.Empty())
            throw EFileIntegrityError();
        FLog.FTimeSamples.AddUnchanged(ValidDate(time));
    }

    // Parses tagged records straight from the stream's buffer while it holds
    // the longest record, at most limit of them; the caller reads the rest of
    // the buffer field by field. Returns the number parsed.
    int FastRecords(bool withRides, int limit)
    {
        constexpr auto Longest = static_cast<std::ptrdiff_t>(LongestRecord);
        const std::uint8_t* const start = FStream.Peek();
        const std::uint8_t* p = start;
        // Never beyond the file's end, even when the buffer held more.
        const std::uint8_t* const end =
            start + static_cast<std::ptrdiff_t>(std::min<std::int64_t>(static_cast<std::int64_t>(FStream.Available()),
                                                                        FSize - FStream.Position()));
        TTimeSampleList& samples = FLog.FTimeSamples;
        int n = 0;
        try {
            for (; n < limit && end - p >= Longest; ++n) {
                switch (p[0]) {
                case TagSample: {
                    const TSampleFields sample = DecodeSample(p + 1);
                    if (sample.Payload != nullptr) {
                        AddSample(sample);
                        p += LongestRecord;
                        break;
                    }
                    if (samples.Empty())
                        throw EFileIntegrityError();
                    // A run of unchanged samples in one go; where the chunk is
                    // full, one sample on its own.
                    const int added = samples.AddUnchangedRun([&](TDateTime& time) {
                        if (n >= limit || end - p < Longest || p[0] != TagSample)
                            return false;
                        const TSampleFields next = DecodeSample(p + 1);
                        if (next.Payload != nullptr)
                            return false;
                        time = ValidDate(next.Time);
                        p += 1 + SampleBodySize;
                        ++n;
                        return true;
                    });
                    if (added == 0) {
                        samples.AddUnchanged(ValidDate(sample.Time));
                        p += 1 + SampleBodySize;
                    } else {
                        --n;  // the loop counts the last one
                    }
                    break;
                }
                case TagEvent:
                    AddEvent(DecodeEvent(p + 1));
                    p += 1 + EventBodySize;
                    break;
                case TagRide:
                    if (withRides) {
                        AddRide(DecodeRide(p + 1));
                        p += 1 + RideBodySize;
                        break;
                    }
                    ++p;  // a version 4 file has no rides: a byte 2 stands alone
                    break;
                default: ++p; break;  // any other byte stands alone
                }
            }
        } catch (...) {
            FStream.Skip(static_cast<std::size_t>(p - start));
            throw;
        }
        FStream.Skip(static_cast<std::size_t>(p - start));
        return n;
    }

    void AddEvent(const TEventFields& fields)
    {
        auto event = std::make_unique<TDeviceEvent>();
        event->Parent = &FLog;
        event->Time = ValidDate(fields.Time);
        event->TimeIndex = fields.TimeIndex;
        event->Error = fields.Error < LiftDeviceErrorCount ? static_cast<TLiftDeviceError>(fields.Error) : msNone;
        FLog.FEvents.push_back(std::move(event));
    }

    void AddRide(const TRideFields& fields)
    {
        auto ride = std::make_unique<TDeviceRide>();
        ride->StartIndex = fields.StartIndex;
        ride->EndIndex = fields.EndIndex;
        ride->Index = static_cast<std::int32_t>(FLog.FRideHistory.size());
        FLog.FRideHistory.push_back(std::move(ride));
        FLog.RideHistoryModified = true;
    }

    // Versions 4 and 5. Returns false when cancelled.
    bool TaggedBody(bool withRides)
    {
        const TStopPrefaulter stop{FPrefaulter};
        // A sample record takes at least 10 bytes and a change 30.
        const auto reserve = [this] {
            const std::int64_t rest = FSize - FStream.Position();
            Reserve(rest / 10, rest / 30);
        };
        reserve();
        while (FStream.Position() < FSize) {
            {
                std::lock_guard lock(FLog.FTimeSamplesLock);
                int n = 0;
                while (n < RecordsPerBatch && FStream.Position() < FSize) {
                    n += FastRecords(withRides, RecordsPerBatch - n);
                    if (n >= RecordsPerBatch || FStream.Position() >= FSize)
                        break;
                    // Less than the longest record left in the buffer.
                    std::uint8_t tag = 0;
                    FStream.ReadExact(&tag, 1);
                    if (tag == TagSample)
                        SampleBody();
                    else if (tag == TagEvent)
                        EventBody();
                    else if (tag == TagRide && withRides)
                        RideBody();
                    // any other byte stands alone and is skipped
                    ++n;
                }
            }
            reserve();
            if (!Report(static_cast<double>(FStream.Position()) / static_cast<double>(FSize)))
                return false;
        }
        return true;
    }

    // Version 3: counted samples, then counted events, no tags. Returns false
    // when cancelled.
    bool CountedBody()
    {
        const std::int32_t count = Int32();
        const TStopPrefaulter stop{FPrefaulter};
        std::int32_t i = 0;
        // The stored count is not trusted with memory: a sample takes at least
        // 9 bytes and a change 29.
        const auto reserve = [&] {
            const std::int64_t rest = FSize - FStream.Position();
            const std::int64_t samples = std::min<std::int64_t>(count - i, rest / 9);
            Reserve(samples, std::min(samples, rest / 29));
        };
        reserve();
        while (i < count) {
            {
                std::lock_guard lock(FLog.FTimeSamplesLock);
                for (int n = 0; n < RecordsPerBatch && i < count; ++n, ++i)
                    SampleBody();
            }
            reserve();
            if (!Report(static_cast<double>(i) / static_cast<double>(count)))
                return false;
        }
        const std::int32_t events = Int32();
        for (std::int32_t e = 0; e < events; ++e)
            EventBody();
        return true;
    }

    // The samples added with a state of their own, the record's changes.
    std::int32_t Changes() const { return FChanges; }

private:
    // What is mapped ahead of the appends, for a TChunkPrefaulter to page in,
    // follows what has been read: it doubles once half of it is used, from a
    // first step, and never exceeds what the rest of the file can still add
    // (at most moreSamples samples, moreChanges of them changes). A large file
    // thus takes memory only as fast as its records fill it, however much
    // junk or sparse space it holds. Called before the first record and after
    // every batch.
    void Reserve(std::int64_t moreSamples, std::int64_t moreChanges)
    {
        TTimeSampleList& samples = FLog.FTimeSamples;
        const std::int64_t count = samples.Count();
        const auto next = [](std::int64_t reserved, std::int64_t used, std::int64_t first, std::int64_t most) {
            if (used < reserved / 2 || reserved >= most)
                return reserved;
            return std::min(std::max(reserved * 2, first), most);
        };
        const std::int64_t sampleTarget = next(FReservedSamples, count, FirstReservedSamples, count + moreSamples);
        const std::int64_t changeTarget = next(FReservedChanges, FChanges, FirstReservedChanges, FChanges + moreChanges);
        if (FReserving && (sampleTarget > FReservedSamples || changeTarget > FReservedChanges)) {
            const auto limit = static_cast<std::int64_t>(std::numeric_limits<int>::max());
            std::lock_guard lock(FLog.FTimeSamplesLock);
            try {
                samples.ReserveChunks(static_cast<int>(std::min(sampleTarget, limit)),
                                      static_cast<int>(std::min(changeTarget - FReservedChanges, limit)));
                FReservedSamples = sampleTarget;
                FReservedChanges = changeTarget;
            } catch (const std::bad_alloc&) {
                // Memory is short: what was mapped ahead goes back (once the
                // helper, which may be paging it in, has stopped), and the
                // appends map what they need one by one from here on.
                FPrefaulter.reset();
                samples.ReleaseSpareChunks();
                FReserving = false;
            }
        }
        if (!FReserving)
            return;
        if (!FPrefaulter)
            FPrefaulter.emplace(samples);
        FPrefaulter->Advance(samples);
    }

    bool Report(double progress)
    {
        if (FJob == nullptr)
            return true;
        FJob->SetProgress(progress);
        return !FJob->GetTerminate();
    }

    TMonitoringLog& FLog;
    TBufferedFileStream& FStream;
    TJobProgress* FJob;
    std::int64_t FSize;
    std::int32_t FChanges = 0;

    static constexpr std::int64_t FirstReservedSamples = 2 * TTimeSampleList::ChunkSize;
    static constexpr std::int64_t FirstReservedChanges = 32768;
    std::int64_t FReservedSamples = 0;
    std::int64_t FReservedChanges = 0;
    bool FReserving = true;  // false once a reservation failed
    std::optional<TChunkPrefaulter> FPrefaulter;

    // Ends the helper with the body that started it, on every path, before the
    // loader unmaps what was reserved and not used.
    struct TStopPrefaulter {
        std::optional<TChunkPrefaulter>& Prefaulter;
        ~TStopPrefaulter() { Prefaulter.reset(); }
    };
};

namespace {

// The new name is in place only once its folder's entry is on the disk too.
void SyncFolderOf(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;  // nothing more can be done; the data itself is synced
    ::fsync(handle);
    ::close(handle);
}

}  // namespace

TMonitoringLog::TExtent TMonitoringLog::ExtentToWrite(TAppendScope scope, const TExtent& written) const
{
    const int count = FTimeSamples.Count();
    if (scope == TAppendScope::Everything)
        return {count, FEvents.size(), FRideHistory.size()};
    // What an earlier save wrote stays written, settled or not.
    TExtent extent{std::min(std::max(SettledSampleCount(), written.Samples), count), written.Events, written.Rides};
    // Without a time cut to come, events and rides need not wait for samples.
    const bool unrestricted = FUnsettledFrom >= count;
    while (extent.Events < FEvents.size() && (unrestricted || FEvents[extent.Events]->TimeIndex < extent.Samples))
        ++extent.Events;
    while (extent.Rides < FRideHistory.size()) {
        const TDeviceRide& ride = *FRideHistory[extent.Rides];
        if (ride.EndIndex == -1 || (!unrestricted && (ride.StartIndex >= extent.Samples || ride.EndIndex >= extent.Samples)))
            break;
        ++extent.Rides;
    }
    return extent;
}

bool TMonitoringLog::SaveToFile(const std::string& fileName, TJobProgress* job)
{
    return WriteFile(fileName, job, ExtentToWrite(TAppendScope::Everything, {}));
}

bool TMonitoringLog::WriteFile(const std::string& fileName, TJobProgress* job, const TExtent& extent, bool replace)
{
    namespace fs = std::filesystem;
    // Through a symbolic link to the file it names: the link stays a link.
    const fs::path target(ResolveWriteTarget(fileName));
    CheckReplaceable(target.string(), fileName);
    if (target.has_parent_path()) {
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (error)
            throw EFOpenError("Složku \"" + target.parent_path().string() + "\" nelze vytvořit: " + error.message());
    }

    // The file is written under a temporary name and renamed over the target
    // only when complete and on the disk, so a failed or cancelled save, or a
    // power cut during it, leaves the old file.
    // Temporaries left by saves that were killed go first; a live save holds
    // its own locked until it has renamed or removed it.
    RemoveStaleTemporaries(target.parent_path());
    TLockedTemporary temporaryFile(target, fileName);
    const std::string temporary = temporaryFile.Name();
    // Messages name the file the caller asked for, not the temporary.
    TBufferedFileStream stream(temporaryFile.TakeHandle(), fileName);
    bool keep = false;
    try {
        const std::size_t firmwareSize = std::min(FFirmware.size(), MaxFirmwareSize);
        std::uint8_t header[HeaderFixedSize] = {LogFileIdentification, ProgramIdentification, ProgramMajorVersion,
                                                ProgramMinorVersion, LogFileVersion};
        std::memcpy(header + 5, FParameters.data(), FParameters.size());
        header[23] = static_cast<std::uint8_t>(firmwareSize);
        stream.WriteExact(header, sizeof header);
        stream.WriteExact(FFirmware.data(), firmwareSize);
        const auto floorInfoPosition = static_cast<std::int32_t>(stream.Position());
        std::uint8_t block[FloorBlockSize];
        EncodeFloorInfo(FloorInfo, block);
        stream.WriteExact(block, sizeof block);

        const int sampleCount = extent.Samples;
        const std::size_t eventCount = extent.Events;
        const std::size_t rideCount = extent.Rides;
        std::size_t event = 0;
        std::size_t ride = 0;
        std::uint8_t record[LongestRecord];
        bool cancelled = false;
        for (int i = 0; i < sampleCount && !cancelled; ++i) {
            stream.WriteExact(record, EncodeSample(FTimeSamples, i, record));
            for (; event < eventCount && FEvents[event]->TimeIndex <= i; ++event)
                stream.WriteExact(record, EncodeEvent(*FEvents[event], record));
            for (; ride < rideCount && FRideHistory[ride]->EndIndex <= i; ++ride)
                stream.WriteExact(record, EncodeRide(*FRideHistory[ride], record));
            if (job != nullptr && (i + 1) % SamplesPerReport == 0) {
                job->SetProgress(static_cast<double>(i) / sampleCount);
                cancelled = job->GetTerminate();
            }
        }
        if (cancelled || (job != nullptr && job->GetTerminate())) {
            stream.Close();
            ::unlink(temporary.c_str());
            return false;
        }
        for (; event < eventCount; ++event)
            stream.WriteExact(record, EncodeEvent(*FEvents[event], record));
        for (; ride < rideCount; ++ride)
            stream.WriteExact(record, EncodeRide(*FRideHistory[ride], record));

        // What the file is and how it ends is taken from the written data,
        // before the handle goes, for the next append to compare.
        stream.Flush();
        THandle written(::fcntl(stream.Handle(), F_DUPFD_CLOEXEC, 0));
        if (written.Get() < 0)
            throw EFileStreamError("Soubor \"" + fileName + "\" nelze uložit: " + std::strerror(errno));
        stream.Close(true);
        if (replace) {
            if (::rename(temporary.c_str(), target.c_str()) != 0)
                throw EFileStreamError("Soubor \"" + fileName + "\" nelze uložit: " + std::strerror(errno));
        } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw EFileExists("Soubor \"" + fileName + "\" už existuje");
            throw EFileStreamError("Soubor \"" + fileName + "\" nelze uložit: " + std::strerror(errno));
        }
        keep = true;
        SyncFolderOf(target);

        FileFloorInfoPosition = floorInfoPosition;
        MarkWritten(extent);
        RememberFileState();
        RememberFileIdentity(written.Get());
        if (job != nullptr)
            job->SetProgress(1.0);
        return true;
    } catch (...) {
        if (!keep) {
            try {
                stream.Close();
            } catch (...) {
            }
            ::unlink(temporary.c_str());
        }
        throw;
    }
}

bool TMonitoringLog::LoadFromFile(const std::string& fileName, TJobProgress* job)
{
    ClearContent();
    Modified = false;
    // Whatever happens below, the content was replaced.
    struct TAnnounce {
        TMonitoringLog& Log;
        ~TAnnounce() { Log.Notify(TRecordChangeKind::Loaded, 0, Log.FTimeSamples.Count()); }
    } announce{*this};

    TBufferedFileStream stream(fileName, TFileMode::fmOpenRead);
    std::uint8_t header[5] = {};
    const std::size_t got = stream.Read(header, sizeof header);
    if (got < 1 || header[0] != LogFileIdentification)
        throw EWrongFileVersion();
    if (got < sizeof header)
        throw EFileIntegrityError();
    Identification = header[1];
    MajorVersion = header[2];
    MinorVersion = header[3];
    const std::uint8_t version = header[4];
    if (version < 3 || version > 5)
        throw EWrongFileVersion();

    TRecordReader reader(*this, stream, job);
    bool complete = false;
    bool failed = false;
    bool outOfMemory = false;
    try {
        reader.Header();
        complete = version == 3 ? reader.CountedBody() : reader.TaggedBody(version == 5);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (...) {
        failed = true;
    }
    if (outOfMemory) {
        // The file may well be sound. Part of it is no use, and holding it
        // would leave the program no memory to go on with.
        ClearContent();
        FLastSaveRideIndex = 0;
        throw ERecordOutOfMemory();
    }
    {
        std::lock_guard lock(FTimeSamplesLock);
        FTimeSamples.ReleaseSpareChunks();
        // Every sample the loader added without a state of its own shares the
        // one before: the changes are the samples it added with a state.
        FChangesCount = reader.Changes();
        FLastChangesCountTimeIndex = FTimeSamples.Count();
    }

    // An appended file holds each chunk's events after its samples, so events
    // can come out of order; the record keeps them sorted.
    std::stable_sort(FEvents.begin(), FEvents.end(), TEventComparer());
    FLastSaveTimeSampleIndex = FTimeSamples.Count();
    FLastSaveEventIndex = static_cast<std::int32_t>(FEvents.size());
    FLastSaveRideIndex = static_cast<std::int32_t>(FRideHistory.size());
    if (failed)
        throw EFileIntegrityError();
    if (!complete) {
        ClearContent();
        FLastSaveRideIndex = 0;
        return false;
    }
    RememberFileState();
    RememberFileIdentity(stream.Handle());
    if (job != nullptr)
        job->SetProgress(1.0);
    return true;
}

void TMonitoringLog::RememberFileState()
{
    FFileRewriteNeeded = false;
    FFileFirmware = FFirmware.substr(0, MaxFirmwareSize);
    FFileParameters = FParameters;
}

bool TMonitoringLog::FileRewriteNeeded() const
{
    return FFileRewriteNeeded || FFirmware.substr(0, MaxFirmwareSize) != FFileFirmware ||
           FParameters != FFileParameters;
}

TAppendResult TMonitoringLog::AppendToFile(const std::string& fileName, TAppendScope scope)
{
    // A record that was never saved or loaded has no station block to update.
    if (FileFloorInfoPosition < static_cast<std::int32_t>(HeaderFixedSize))
        return TAppendResult::NotTied;
    // Non-blocking, so that a named pipe put in the file's place cannot stop
    // the recorder; a regular file does not care.
    const int file = ::open(fileName.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        if (errno == ENOENT)
            return TAppendResult::Vanished;
        throw EFOpenError("Soubor \"" + fileName + "\" nelze otevřít: " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        const int error = errno;
        ::close(file);
        throw EFOpenError("Soubor \"" + fileName + "\" nelze otevřít: " + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(file);
        throw EFOpenError(NotAFileReason(fileName));
    }
    // Records added to a file someone else cut, grew or replaced would not
    // load, or would mix two recordings.
    if (!IsRememberedFile(file)) {
        ::close(file);
        return TAppendResult::Foreign;
    }
    const off_t oldSize = info.st_size;
    // A file loaded in an older format would not read the records added in
    // this one back.
    std::uint8_t head[5] = {};
    const bool currentFormat = ::pread(file, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                               head[0] == LogFileIdentification && head[4] == LogFileVersion;
    if (FileRewriteNeeded() || !currentFormat) {
        ::close(file);
        WriteWholeFile(fileName, scope);
        return TAppendResult::Rewritten;
    }

    // Samples up to the settled count; events and rides as long as they refer
    // only to those samples, so that what is written never changes again.
    // Events are sorted and rides ordered, so both are written as prefixes.
    const TExtent from{FLastSaveTimeSampleIndex, static_cast<std::size_t>(std::max(FLastSaveEventIndex, 0)),
                       static_cast<std::size_t>(std::max(FLastSaveRideIndex, 0))};
    const TExtent to = ExtentToWrite(scope, from);
    std::vector<std::uint8_t> chunk;
    std::uint8_t record[LongestRecord];
    auto add = [&](std::size_t size) { chunk.insert(chunk.end(), record, record + size); };
    for (int i = std::max(from.Samples, 0); i < to.Samples; ++i)
        add(EncodeSample(FTimeSamples, i, record));
    for (std::size_t e = from.Events; e < to.Events; ++e)
        add(EncodeEvent(*FEvents[e], record));
    for (std::size_t r = from.Rides; r < to.Rides; ++r)
        add(EncodeRide(*FRideHistory[r], record));

    std::uint8_t block[FloorBlockSize];
    EncodeFloorInfo(FloorInfo, block);
    try {
        WriteAllAt(file, chunk.data(), chunk.size(), oldSize);
        WriteAllAt(file, block, sizeof block, FileFloorInfoPosition);
        // Only what is on the disk counts as saved.
        if (::fdatasync(file) != 0)
            throw EFileStreamError("Soubor \"" + fileName + "\" nelze uložit: " + std::strerror(errno));
    } catch (...) {
        // Half-written records would be written again by the next append.
        if (::ftruncate(file, oldSize) != 0) {
        }
        ::close(file);
        throw;
    }
    RememberFileIdentity(file);
    if (::close(file) != 0 && errno != EINTR)
        throw EFileStreamError("Soubor \"" + fileName + "\" nelze uložit: " + std::strerror(errno));

    MarkWritten(to);
    return TAppendResult::Appended;
}

void TMonitoringLog::WriteWholeFile(const std::string& fileName, TAppendScope scope, bool replace)
{
    WriteFile(fileName, nullptr, ExtentToWrite(scope, {FLastSaveTimeSampleIndex, 0, 0}), replace);
}

void TMonitoringLog::RememberFileIdentity(int handle)
{
    struct stat info {};
    FFileTail.clear();
    if (::fstat(handle, &info) != 0) {
        FFileDevice = FFileInode = 0;
        FFileSize = 0;
        return;
    }
    FFileDevice = static_cast<std::uint64_t>(info.st_dev);
    FFileInode = static_cast<std::uint64_t>(info.st_ino);
    FFileSize = info.st_size;
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(FFileSize, FileTailSize));
    FFileTail.resize(length);
    if (::pread(handle, FFileTail.data(), length, FFileSize - static_cast<off_t>(length)) !=
        static_cast<ssize_t>(length))
        FFileTail.clear();  // never matches a file of this size: the next append starts a new file
}

bool TMonitoringLog::IsRememberedFile(int handle) const
{
    struct stat info {};
    if (::fstat(handle, &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != FFileDevice ||
        static_cast<std::uint64_t>(info.st_ino) != FFileInode || info.st_size != FFileSize)
        return false;
    std::string tail(FFileTail.size(), '\0');
    if (tail.empty() && FFileSize > 0)
        return false;
    return ::pread(handle, tail.data(), tail.size(), FFileSize - static_cast<off_t>(tail.size())) ==
               static_cast<ssize_t>(tail.size()) &&
           tail == FFileTail;
}

void TMonitoringLog::MarkWritten(const TExtent& extent)
{
    FLastSaveTimeSampleIndex = extent.Samples;
    FLastSaveEventIndex = static_cast<std::int32_t>(extent.Events);
    FLastSaveRideIndex = static_cast<std::int32_t>(extent.Rides);
    Modified = extent.Samples < FTimeSamples.Count() || extent.Events < FEvents.size() ||
               extent.Rides < FRideHistory.size();
}

}  // namespace zentaro
