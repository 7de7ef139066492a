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

#include "../record/record_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

}  // namespace
}  // namespace zentaro
