// The recording policy: claiming the record's name, continuous saving and what
// happens when the file vanishes or is changed by someone else, another card,
// the final save. Frames go straight into the engine's receive path; the
// session is driven with a made-up clock.
#include "core/base/main_thread_dispatcher.h"
#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/buffered_file_stream.h"
#include "core/session/record_lock.h"
#include "core/session/recording_session.h"
#include "core/sim/frame_builder.h"

#include "../comm/serial/pty_pair.h"
#include "../record/record_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <string>
#include <tuple>
#include <vector>

namespace zentaro {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadFile;
using test::TempDir;
using TTime = TRecordingSession::TTime;

TTime At(double seconds)
{
    return TTime{} + std::chrono::duration_cast<TRecordingSession::TClock::duration>(
                         std::chrono::duration<double>(seconds));
}

TFrameData StateFrame(int floor)
{
    TFrameData payload{};
    payload[0] = static_cast<std::uint8_t>(floor);
    return payload;
}

TFrameData Block(std::string_view text)
{
    TFrameData payload{};
    std::copy_n(text.begin(), std::min(text.size(), payload.size()), payload.begin());
    return payload;
}

// An engine fed frame by frame, a second of card time per state frame.
class TRig {
public:
    explicit TRig(const std::string& file)
    {
        Engine.RecordMode = rmAll;
        Engine.Clock = [this] { return 45658.0 + Seconds / 86400.0; };
        Session.OnStatus = [this](const TSessionEvent& e) { Events.push_back(e); };
        Session.SavePeriod = 10;
        auto log = std::make_unique<TMonitoringLog>(45658.0);
        log->FileName = file;
        Session.SetRecord(std::move(log));
    }
    void Send(std::uint8_t kind, const TFrameData& payload)
    {
        const std::vector<std::uint8_t> frame = BuildMonitoringFrame(kind, payload);
        Engine.CommPort->DeliverReceived(frame.data(), frame.size());
    }
    // count state frames, one a second, the session polled before each.
    void States(int count, int floor = 1)
    {
        for (int i = 0; i < count; ++i) {
            Seconds += 1;
            Session.Poll(At(Seconds));
            Send(FrameKindState, StateFrame(floor + (i % 2)));
        }
    }
    std::vector<TSessionEventKind> Kinds() const
    {
        std::vector<TSessionEventKind> kinds;
        for (const TSessionEvent& e : Events)
            if (e.Kind != TSessionEventKind::Saved)
                kinds.push_back(e.Kind);
        return kinds;
    }

    double Seconds = 0;
    TMainThreadDispatcher Dispatcher;
    TMonitoring Engine{Dispatcher};
    TRecordingSession Session{Engine};
    std::vector<TSessionEvent> Events;
};

void ExpectLoadsAs(const std::string& file, const TMonitoringLog& record)
{
    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file)) << file;
    ASSERT_EQ(loaded.TimeSamples().Count(), record.TimeSamples().Count()) << file;
    for (int i = 0; i < record.TimeSamples().Count(); ++i) {
        ASSERT_EQ(loaded.TimeSamples()[i].Time, record.TimeSamples()[i].Time) << i;
        ASSERT_EQ(loaded.TimeSamples()[i].CardState()->GetAsFrame(), record.TimeSamples()[i].CardState()->GetAsFrame())
            << i;
    }
    EXPECT_EQ(loaded.Events().size(), record.Events().size());
    EXPECT_EQ(loaded.Firmware(), record.Firmware());
    EXPECT_EQ(loaded.Parameters(), record.Parameters());
}

TEST(RecordLock, ClaimsANameWithOrWithoutAFileUntilReleased)
{
    TempDir dir;
    const std::string name = dir.File("rec.mon");
    TRecordLock first;
    ASSERT_TRUE(first.Take(name));  // no file yet
    EXPECT_TRUE(TRecordLock::HeldElsewhere(name));
    TRecordLock second;
    EXPECT_FALSE(second.Take(name));
    test::WriteFile(name, {1, 2, 3});
    EXPECT_FALSE(second.Take(name));
    // Deleted while recording: still claimed.
    fs::remove(name);
    EXPECT_FALSE(second.Take(name));
    // Through a link, the file it leads to is claimed.
    fs::create_symlink(name, dir.File("link.mon"));
    EXPECT_FALSE(second.Take(dir.File("link.mon")));
    EXPECT_TRUE(second.Take(dir.File("other.mon")));
    second.Release();

    first.Release();
    EXPECT_FALSE(TRecordLock::HeldElsewhere(name));
    EXPECT_FALSE(TRecordLock::LeftBehind(name));
    EXPECT_TRUE(second.Take(name));
    // An ending that was no stop leaves the mark behind.
    second.Release(true);
    EXPECT_TRUE(TRecordLock::LeftBehind(name));
    EXPECT_TRUE(first.Take(name));
    EXPECT_FALSE(TRecordLock::LeftBehind(name));
    first.Release();
    EXPECT_FALSE(TRecordLock::LeftBehind(name));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"link.mon"});
}

TEST(RecordLock, EveryNameTheFolderAcceptsCanBeClaimedAndLongNamesStayApart)
{
    TempDir dir;
    const std::string longA = dir.File(std::string(251, 'a') + ".mon");
    const std::string longB = dir.File(std::string(250, 'a') + "b.mon");
    const std::string czech = dir.File(std::string(100, 'x') + std::string(70, 'x') + "čřžýáíéúů" +
                                       std::string(50, 'y') + ".mon");
    for (const std::string& name : {longA, longB, czech})
        EXPECT_LE(fs::path(TRecordLock::LockFileName(name)).filename().string().size(), 255u) << name;
    TRecordLock a, b, c;
    ASSERT_TRUE(a.Take(longA));
    ASSERT_TRUE(b.Take(longB));
    ASSERT_TRUE(c.Take(czech));
    TRecordLock again;
    EXPECT_FALSE(again.Take(longA));
    EXPECT_FALSE(again.Take(longB));
}

TEST(RecordingSession, AClaimedRecordIsNeverSharedWithAnotherRecorder)
{
    TempDir dir;
    const std::string file = dir.File("lift.mon");
    TRig first(file);
    ASSERT_TRUE(first.Session.Claim());
    TRig second(file);
    EXPECT_FALSE(second.Session.Claim());
    EXPECT_THROW(second.Session.Start(At(0), false), ERecordBusy);
    EXPECT_FALSE(second.Session.Recording());
    EXPECT_TRUE(second.Session.RecordedElsewhere(file));
    EXPECT_FALSE(first.Session.RecordedElsewhere(file));
    try {
        second.Session.Start(At(0), false);
    } catch (const ERecordBusy& e) {
        EXPECT_EQ(std::string(e.what()), "Záznam " + file + " právě nahrává jiný program");
    }
    // Never over a file that is there, unless told so.
    test::WriteFile(file, {7, 7});
    EXPECT_THROW(first.Session.CreateFile(false), EFileExists);
    EXPECT_EQ(ReadFile(file), (Bytes{7, 7}));
}

// Someone cuts, empties, overwrites or replaces the file while it is being
// recorded: that file is left as it was, the whole record goes to a new
// sibling, and recording goes on there.
TEST(RecordingSession, AFileChangedBySomeoneElseIsLeftAloneAndTheRecordGoesOnBesideIt)
{
    using Tamper = std::function<void(const std::string&)>;
    const std::pair<const char*, Tamper> cases[] = {
        {"emptied (: > f)", [](const std::string& f) { fs::resize_file(f, 0); }},
        {"cut (truncate -s -15 f)", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) - 15); }},
        {"overwritten in place (cp other f)",
         [](const std::string& f) {
             std::ofstream out(f, std::ios::binary | std::ios::in);
             out.write("\x04\x01\x01\x0e\x05", 5);
             out << std::string(3000, 'z');
         }},
        {"replaced by a rename",
         [](const std::string& f) {
             test::WriteFile(f + ".new", Bytes(300, 0x11));
             fs::rename(f + ".new", f);
         }},
    };
    for (const auto& [what, tamper] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        const std::string file = dir.File("lift.mon");
        TRig rig(file);
        rig.Session.CreateFile(true);
        rig.Session.Start(At(0), false);
        rig.Send(FrameKindFirmware, Block("M320 V3.12"));
        rig.States(25);  // two saves
        tamper(file);
        const Bytes left = ReadFile(file);
        rig.States(12);  // the next save finds the file changed

        const std::string sibling = dir.File("lift (obnoveno).mon");
        EXPECT_EQ(ReadFile(file), left);
        ASSERT_EQ(rig.Kinds(), std::vector<TSessionEventKind>{TSessionEventKind::FileReplaced});
        const TSessionEvent& told = *std::find_if(rig.Events.begin(), rig.Events.end(), [](const auto& e) {
            return e.Kind == TSessionEventKind::FileReplaced;
        });
        EXPECT_EQ(told.File, sibling);
        EXPECT_NE(told.Message.find(file), std::string::npos) << told.Message;
        EXPECT_NE(told.Message.find(sibling), std::string::npos) << told.Message;
        EXPECT_EQ(rig.Session.Record()->FileName, sibling);
        EXPECT_TRUE(TRecordLock::HeldElsewhere(sibling));
        EXPECT_FALSE(TRecordLock::HeldElsewhere(file));

        rig.States(15);
        ASSERT_TRUE(rig.Session.Stop());
        EXPECT_EQ(ReadFile(file), left);
        ExpectLoadsAs(sibling, *rig.Session.Record());
        EXPECT_EQ(rig.Session.Record()->TimeSamples().Count(), 52);
    }
}

TEST(RecordingSession, AVanishedFileIsWrittenAnewUnderItsName)
{
    TempDir dir;
    const std::string file = dir.File("lift.mon");
    TRig rig(file);
    rig.Session.CreateFile(true);
    rig.Session.Start(At(0), false);
    rig.States(15);
    fs::remove(file);
    // Another recorder cannot take the name meanwhile.
    TRecordLock other;
    EXPECT_FALSE(other.Take(file));
    rig.States(10);
    ASSERT_EQ(rig.Kinds(), std::vector<TSessionEventKind>{TSessionEventKind::FileRecreated});
    EXPECT_EQ(rig.Session.Record()->FileName, file);
    rig.States(3);
    ASSERT_TRUE(rig.Session.Stop());
    ExpectLoadsAs(file, *rig.Session.Record());
}

TEST(RecordingSession, SavesOnThePeriodGridAndTheFinalSaveWritesEverything)
{
    TempDir dir;
    const std::string file = dir.File("lift.mon");
    TRig rig(file);
    rig.Session.SavePeriod = 10;
    rig.Session.CreateFile(true);
    rig.Session.Start(At(0), false);
    EXPECT_EQ(rig.Session.Poll(At(3)), At(10));
    rig.States(9);
    EXPECT_TRUE(rig.Events.empty());
    rig.States(1);  // polled at 10 s
    ASSERT_EQ(rig.Events.size(), 1u);
    EXPECT_EQ(rig.Events[0].Kind, TSessionEventKind::Saved);
    // A long stall skips the missed periods and keeps the grid.
    rig.Seconds = 47;
    EXPECT_EQ(rig.Session.Poll(At(47)), At(50));
    EXPECT_EQ(rig.Events.size(), 2u);
    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.TimeSamples().Count(), 10);

    // Without continuous saving nothing is written, not even at the stop.
    rig.Session.ContinuousSave = false;
    rig.States(5);
    ASSERT_TRUE(rig.Session.Stop());
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.TimeSamples().Count(), 10);
    rig.Session.ContinuousSave = true;
    rig.Session.Start(At(60), false);
    rig.States(2);
    ASSERT_TRUE(rig.Session.Stop());
    ExpectLoadsAs(file, *rig.Session.Record());
    EXPECT_EQ(rig.Session.Record()->TimeSamples().Count(), 17);
    EXPECT_FALSE(rig.Session.Record()->Modified);
}

// What the card sent while nobody listened stays out of the record: the
// system keeps it for a line that is open elsewhere (here the test's own end of
// a pseudo-terminal), and read at the start it would all be stamped with that
// one moment.
TEST(RecordingSession, WhatTheLineHeldBeforeTheStartStaysOutOfTheRecord)
{
    TempDir dir;
    TRig rig(dir.File("lift.mon"));
    test::PtyPair pty;
    rig.Engine.CommPort->SetPortName(pty.Path);
    for (int floor = 1; floor <= 40; ++floor)
        pty.Write(BuildMonitoringFrame(FrameKindState, StateFrame(floor)));
    rig.Session.Start(At(0));
    ASSERT_TRUE(rig.Engine.CommPort->Enabled());
    pty.Write(BuildMonitoringFrame(FrameKindState, StateFrame(99)));
    const TTimeSampleList& samples = rig.Session.Record()->TimeSamples();
    // The line delivers in order: once the new frame is in, anything held
    // before it would be too.
    ASSERT_TRUE(test::PumpUntil(rig.Dispatcher, [&] {
        return samples.Count() > 0 && samples[samples.Count() - 1].CardState()->GetAsFrame()[0] == 99;
    }));
    EXPECT_EQ(samples.Count(), 1);
    rig.Session.Stop();
}

TEST(RecordingSession, OnlyAnEndThatWasNoStopIsRememberedForTheNextStart)
{
    TempDir dir;
    const std::string file = dir.File("lift.mon");
    const std::pair<TRecordingSession::TStop, bool> cases[] = {
        {TRecordingSession::TStop::Final, false},
        {TRecordingSession::TStop::ProgramEnd, true},
    };
    for (const auto& [how, remembered] : cases) {
        fs::remove(file);
        TRig rig(file);
        rig.Session.Start(At(0), false);
        rig.States(2);
        ASSERT_TRUE(rig.Session.Stop(how));
        EXPECT_EQ(TRecordingSession::WasRecordingWhenEnded(file), remembered);
        EXPECT_FALSE(TRecordLock::HeldElsewhere(file));
    }
    // A crash: the lock goes with the process, the mark stays.
    const pid_t child = ::fork();
    if (child == 0) {
        TRecordLock lock;
        ::_exit(lock.Take(file) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(TRecordingSession::WasRecordingWhenEnded(file));
}

// Another card on the line (other firmware or parameters) never overwrites
// those of a record that holds data: the record ends as it was and a new one
// takes the new card's data.
TEST(RecordingSession, AnotherCardStartsANewRecordAndTheFormerStaysAsItWas)
{
    const std::pair<std::uint8_t, TFrameData> changes[] = {
        {FrameKindFirmware, Block("M310 V2.01")},
        {FrameKindParameters, Block("\x08\x02\x03")},
    };
    for (const auto& [kind, payload] : changes) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempDir dir;
        const std::string file = dir.File("archive.mon");
        TRig rig(file);
        rig.Session.CreateFile(true);
        rig.Session.Start(At(0), false);
        rig.Send(FrameKindFirmware, Block("M320 V3.12"));
        rig.Send(FrameKindParameters, Block("\x0a\x02\x03"));
        rig.States(12);
        // The same blocks again change nothing.
        rig.Send(FrameKindFirmware, Block("M320 V3.12"));
        rig.Send(FrameKindParameters, Block("\x0a\x02\x03"));
        ASSERT_TRUE(rig.Kinds().empty());
        TMonitoringLog* former = rig.Session.Record();
        const TCardParameters formerParameters = former->Parameters();

        rig.Send(kind, payload);
        ASSERT_EQ(rig.Kinds(), std::vector<TSessionEventKind>{TSessionEventKind::NewRecord});
        const std::string fresh = rig.Session.Record()->FileName;
        EXPECT_NE(fresh, file);
        EXPECT_EQ(fs::path(fresh).parent_path(), fs::path(file).parent_path());
        const Bytes archived = ReadFile(file);
        TMonitoringLog loaded;
        ASSERT_TRUE(loaded.LoadFromFile(file));
        EXPECT_EQ(loaded.TimeSamples().Count(), 12);
        EXPECT_EQ(loaded.Firmware().substr(0, 10), "M320 V3.12");
        EXPECT_EQ(loaded.Parameters(), formerParameters);

        rig.States(4);
        ASSERT_TRUE(rig.Session.Stop());
        EXPECT_EQ(ReadFile(file), archived);
        const TMonitoringLog& now = *rig.Session.Record();
        EXPECT_EQ(now.TimeSamples().Count(), 4);
        if (kind == FrameKindFirmware)
            EXPECT_EQ(now.Firmware().substr(0, 10), "M310 V2.01");
        else
            EXPECT_EQ(now.Parameters()[0], 8);
        ExpectLoadsAs(fresh, now);
    }
}

TEST(RecordingSession, ARecordWithoutDataTakesTheCardsBlocks)
{
    TempDir dir;
    TRig rig(dir.File("new.mon"));
    rig.Session.Start(At(0), false);
    rig.Send(FrameKindFirmware, Block("M320 V3.12"));
    rig.Send(FrameKindFirmware, Block("M310 V2.01"));
    EXPECT_TRUE(rig.Kinds().empty());
    EXPECT_EQ(rig.Session.Record()->Firmware().substr(0, 10), "M310 V2.01");
}


// A state with the lift going up (a ride) or standing, the safety circuit
// closed or open, at a floor.
TFrameData LiftFrame(int floor, bool up, bool safety = true)
{
    TCardState state;
    state.Position.Floor = static_cast<TFloor>(floor);
    state.ReleOutputs.Upward = up;
    state.LiftMoving = up;
    state.SafetyCircuit.Main = safety;
    return state.GetAsFrame();
}

// Every file of a split recording loads, they follow one another in time and
// together hold every frame sent, each once.
std::vector<TDateTime> TimesOfFiles(const std::vector<std::string>& files)
{
    std::vector<TDateTime> times;
    for (const std::string& file : files) {
        TMonitoringLog loaded;
        EXPECT_TRUE(loaded.LoadFromFile(file)) << file;
        for (int i = 0; i < loaded.TimeSamples().Count(); ++i)
            times.push_back(loaded.TimeSamples()[i].Time);
    }
    return times;
}

TEST(RecordingSession, ADailySplitGoesOnInTheNextFileAtMidnightWithTheRideAndEventsCarriedOn)
{
    TempDir dir;
    const std::string file = dir.File("first.mon");
    TRig rig(file);
    rig.Session.Split = TSplit{true, 0};
    rig.Seconds = 86400 - 10;  // ten seconds before midnight
    rig.Session.CreateFile(true);
    rig.Session.Start(At(rig.Seconds), false);
    rig.Send(FrameKindFirmware, Block("M320 V3.12"));
    rig.Send(FrameKindParameters, Block("\x0a\x02\x03"));
    std::vector<TDateTime> sent;
    auto send = [&](const TFrameData& frame) {
        rig.Seconds += 1;
        rig.Session.Poll(At(rig.Seconds));
        sent.push_back(rig.Engine.Clock());
        rig.Send(FrameKindState, frame);
    };
    for (int s = 0; s < 5; ++s)
        send(LiftFrame(2, false));
    for (int s = 0; s < 4; ++s)
        send(LiftFrame(2 + s / 2, true));  // a ride from 23:59:56
    ASSERT_TRUE(rig.Kinds().empty());
    const TDateTime midnight = 45659.0;
    // At midnight the safety circuit opens while the lift goes on upwards.
    send(LiftFrame(4, true, false));
    ASSERT_EQ(rig.Engine.Clock(), midnight);
    ASSERT_EQ(rig.Kinds(), std::vector<TSessionEventKind>{TSessionEventKind::NewRecord});
    const std::string next = rig.Session.Record()->FileName;
    EXPECT_EQ(next, dir.File("first_2025-01-02_00-00-00.mon"));
    EXPECT_EQ(rig.Session.ClosedFiles(), std::vector<std::string>{file});
    for (int s = 0; s < 3; ++s)
        send(LiftFrame(5, s < 2));  // the ride ends at 00:00:03
    ASSERT_TRUE(rig.Session.Stop());

    TMonitoringLog before;
    ASSERT_TRUE(before.LoadFromFile(file));
    ASSERT_EQ(before.TimeSamples().Count(), 9);
    EXPECT_LT(before.TimeSamples().Last().Time, midnight);
    ASSERT_EQ(before.RideHistory().size(), 1u);
    EXPECT_EQ(before.RideHistory()[0]->StartIndex, 5);

    TMonitoringLog after;
    ASSERT_TRUE(after.LoadFromFile(next));
    ASSERT_EQ(after.TimeSamples().Count(), 4);
    EXPECT_EQ(after.TimeSamples()[0].Time, midnight);
    EXPECT_TRUE(after.TimeSamples()[0].Change());
    // The same card: the next file tells it too.
    EXPECT_EQ(after.Firmware(), before.Firmware());
    EXPECT_EQ(after.Parameters(), before.Parameters());
    // The ride under way goes on from the first sample and ends in this file.
    ASSERT_EQ(after.RideHistory().size(), 1u);
    EXPECT_EQ(after.RideHistory()[0]->StartIndex, 0);
    EXPECT_EQ(after.RideHistory()[0]->EndIndex, 3);
    // The circuit opened at the switch, against the state before it.
    ASSERT_FALSE(after.Events().empty());
    EXPECT_EQ(after.Events()[0]->Error, msSafetyCircuitError);
    EXPECT_EQ(after.Events()[0]->TimeIndex, 0);

    EXPECT_EQ(TimesOfFiles({file, next}), sent);
}

TEST(RecordingSession, ASplitBySizeKeepsEveryFrameInFilesThatFollowOneAnother)
{
    TempDir dir;
    const std::string file = dir.File("by-size.mon");
    TRig rig(file);
    rig.Session.Split = TSplit{false, MinSplitBytes};
    rig.Session.CreateFile(true);
    rig.Session.Start(At(0), false);
    std::vector<TDateTime> sent;
    for (int i = 0; i < 1500; ++i) {
        rig.Seconds += 1;
        rig.Session.Poll(At(rig.Seconds));
        sent.push_back(rig.Engine.Clock());
        // Runs of equal frames and changes, as a lift sends them.
        rig.Send(FrameKindState, StateFrame(1 + (i / 7) % 5));
    }
    ASSERT_TRUE(rig.Session.Stop());
    std::vector<std::string> files = rig.Session.ClosedFiles();
    files.push_back(rig.Session.Record()->FileName);
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(files[0], file);
    for (const std::string& f : files) {
        EXPECT_EQ(fs::path(f).parent_path(), fs::path(file).parent_path());
        // A closed file may overshoot by the frame that reached the size.
        if (f != files.back()) {
            EXPECT_LE(fs::file_size(f), static_cast<std::uintmax_t>(MinSplitBytes) + 1024) << f;
        }
    }
    EXPECT_EQ(TimesOfFiles(files), sent);
}

TEST(RecordingSession, ASplitWhoseSaveFailsWaitsAndLosesNothing)
{
    TempDir dir;
    const std::string folder = dir.File("day");
    fs::create_directory(folder);
    const std::string file = folder + "/held.mon";
    TRig rig(file);
    rig.Session.Split = TSplit{true, 0};
    rig.Seconds = 86400 - 3;
    rig.Session.CreateFile(true);
    rig.Session.Start(At(rig.Seconds), false);
    std::vector<TDateTime> sent;
    auto send = [&](int floor) {
        rig.Seconds += 1;
        rig.Session.Poll(At(rig.Seconds));
        sent.push_back(rig.Engine.Clock());
        rig.Send(FrameKindState, StateFrame(floor));
    };
    send(1);
    send(2);
    // Just before midnight a file takes the folder's place: the split's save
    // can neither find the record nor make the folder again.
    fs::rename(folder, folder + ".away");
    std::ofstream(folder) << "in the way";
    for (int s = 0; s < 5; ++s)
        send(3 + s % 2);
    EXPECT_TRUE(rig.Session.ClosedFiles().empty());
    EXPECT_GE(rig.Session.FailedSaves(), 1);
    fs::remove(folder);
    fs::rename(folder + ".away", folder);
    // The next periodic save succeeds; the frame after it splits.
    for (int s = 0; s < 12; ++s)
        send(5 + s % 2);
    ASSERT_EQ(rig.Session.ClosedFiles(), std::vector<std::string>{file});
    ASSERT_TRUE(rig.Session.Stop());
    EXPECT_EQ(TimesOfFiles({file, rig.Session.Record()->FileName}), sent);
}

TEST(RecordingSession, ThePartsOfASplitRecordingAreNamedLikeTheFirstWithTheirStartTime)
{
    TempDir dir;
    const TDateTime midnight = 45659.0;  // 2025-01-02
    const struct {
        const char* first;
        const char* next;
    } cases[] = {
        {"ttyUSB0_2024-12-31_08-15-00.mon", "ttyUSB0_2025-01-02_00-00-00.mon"},
        {"ttyUSB0_2024-12-31_08-15-00_3.mon", "ttyUSB0_2025-01-02_00-00-00.mon"},
        {"2024-12-31_08-15-00.mon", "2025-01-02_00-00-00.mon"},
        {"lift.mon", "lift_2025-01-02_00-00-00.mon"},
        {"lift_2.mon", "lift_2_2025-01-02_00-00-00.mon"},
        {"shaft-2024-12-31_08-15-00.mon", "shaft-2025-01-02_00-00-00.mon"},
        {"no-extension", "no-extension_2025-01-02_00-00-00.mon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRecordingSession::SplitPartName(dir.File(c.first), midnight), dir.File(c.next)) << c.first;
    // A name that is taken gets a number.
    std::ofstream(dir.File("lift_2025-01-02_00-00-00.mon")) << "taken";
    EXPECT_EQ(TRecordingSession::SplitPartName(dir.File("lift.mon"), midnight),
              dir.File("lift_2025-01-02_00-00-00_2.mon"));
}

TEST(RecordingSession, SplitTextsAreDailyOrASizeOfAtLeastTheSmallest)
{
    const struct {
        const char* text;
        bool daily;
        std::int64_t bytes;  // 0 with daily false: refused, but for "none"
    } cases[] = {
        {"daily", true, 0},     {"none", false, 0},     {"100M", false, 100ll << 20}, {"2G", false, 2ll << 30}, {"64k", false, 64 << 10},
        {"4K", false, 4096},    {"4096", false, 4096},        {"4095", false, 0},       {"1k", false, 0},
        {"", false, 0},         {"M", false, 0},              {"10X", false, 0},        {"-5M", false, 0},
        {"Daily", false, 0},    {"10 M", false, 0},           {"99999999999G", false, 0},
    };
    for (const auto& c : cases) {
        const std::optional<TSplit> split = ParseSplit(c.text);
        if (!c.daily && c.bytes == 0 && std::string_view(c.text) != "none") {
            EXPECT_FALSE(split.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(split.has_value()) << c.text;
        EXPECT_EQ(split->Daily, c.daily) << c.text;
        EXPECT_EQ(split->Bytes, c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace zentaro
