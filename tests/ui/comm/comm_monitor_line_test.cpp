// The communication monitor on a live line: the card simulator streams on a
// pseudo-terminal, the monitoring engine receives through its serial adapter
// and frame receiver, and the window records both sides and sends typed
// bytes back down the line.
#include "ui/comm/comm_data_model.h"
#include "ui/comm/comm_test_form.h"

#include "comm_test_support.h"

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/sim/card_simulator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTabBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zentaro {
namespace {

using test::S;
using test::WaitFor;
using Bytes = std::vector<std::uint8_t>;

// Plays the simulator's blocks on the master side at their times and keeps
// what it wrote.
class TSimulatorStreamer {
public:
    explicit TSimulatorStreamer(int master) : FMaster(master)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TSimulatorStreamer() { Stop(); }
    TSimulatorStreamer(const TSimulatorStreamer&) = delete;
    TSimulatorStreamer& operator=(const TSimulatorStreamer&) = delete;

    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    Bytes Written() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FWritten;
    }

private:
    void Run()
    {
        TSimulatorOptions options;
        options.Seed = 3;
        TCardSimulator simulator(options);
        const auto start = std::chrono::steady_clock::now();
        while (!FStop) {
            const TTimedBlock block = simulator.NextBlock();
            const auto due = start + std::chrono::microseconds(static_cast<std::int64_t>(block.TimeMs * 1000.0));
            while (!FStop && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::size_t done = 0;
            while (!FStop && done < block.Bytes.size()) {
                // Written under the lock: a reader may take the bytes off the
                // line before they would otherwise be counted as written.
                std::unique_lock<std::mutex> lock(FLock);
                const ssize_t n = ::write(FMaster, block.Bytes.data() + done, block.Bytes.size() - done);
                if (n > 0) {
                    FWritten.insert(FWritten.end(), block.Bytes.begin() + static_cast<std::ptrdiff_t>(done),
                                    block.Bytes.begin() + static_cast<std::ptrdiff_t>(done) + n);
                    done += static_cast<std::size_t>(n);
                } else {
                    lock.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        }
    }

    int FMaster;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    Bytes FWritten;
    std::thread FThread;
};

struct TRecordCopy {
    TDataDiretion Direction;
    Bytes Data;
};

std::vector<TRecordCopy> OldestFirst(const TDataRecordList& list)
{
    std::vector<TRecordCopy> records;
    for (std::size_t i = 0; i < list.Count(); ++i)
        list.ReadArrived(i, [&](const TDataRecord& r) {
            records.push_back({r.Direction, Bytes(r.Stream.begin(), r.Stream.end())});
        });
    return records;
}

TEST(CommMonitorLineTest, ListsTheCardsTrafficAndSendsTypedBytes)
{
    TMainThreadDispatcher dispatcher;
    test::TQtWakeUp wakeUp(dispatcher);
    test::TPtyLine line;
    ASSERT_FALSE(line.SlavePath.empty());
    TMonitoring engine(dispatcher);
    TMonitoringLog log;
    engine.RecordMode = rmAll;
    engine.SetCurrentLog(&log);
    auto form = std::make_unique<TCommTestForm>(*engine.CommPort, *engine.CommMonitoringFrame);
    form->CheckBoxActive()->setChecked(true);

    engine.CommPort->SetPortName(line.SlavePath);
    engine.SetEnabled(true);
    ASSERT_TRUE(engine.CommPort->Open());
    // The card starts once the port is open, so that every byte it sends is read.
    TSimulatorStreamer card(line.Master);

    // A group-control frame goes out every second, state frames every 100 ms.
    const auto framesOfCommand = [&](std::uint8_t command) {
        std::size_t n = 0;
        for (const TRecordCopy& r : OldestFirst(form->FrameData))
            n += !r.Data.empty() && r.Data[0] == command;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] {
        return framesOfCommand(FrameCommandGroupControl) >= 1 && framesOfCommand(FrameCommandMonitoring) >= 5;
    }));

    // Between two pumps of the main thread: every frame delivered is listed
    // once, every byte read is listed, in the order it came off the line.
    const std::vector<TRecordCopy> frames = OldestFirst(form->FrameData);
    const std::vector<TRecordCopy> raw = OldestFirst(form->RawData);
    EXPECT_EQ(static_cast<std::int64_t>(frames.size()), engine.CommMonitoringFrame->ReceivedFrameCount);
    Bytes received;
    for (const TRecordCopy& r : raw) {
        EXPECT_EQ(r.Direction, ddSend);
        received.insert(received.end(), r.Data.begin(), r.Data.end());
    }
    EXPECT_EQ(static_cast<std::int64_t>(received.size()), engine.CommPort->RxCount);
    const Bytes written = card.Written();
    ASSERT_LE(received.size(), written.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), written.begin()));
    for (const TRecordCopy& f : frames) {
        EXPECT_EQ(f.Direction, ddSend);
        EXPECT_EQ(f.Data.size(), f.Data[0] == FrameCommandMonitoring ? 22u : 6u);
    }
    // The engine got the frames as well.
    EXPECT_GT(log.TimeSamples().Count(), 0);

    // What the window shows.
    const TCommDataModel& model = *form->Model();
    const auto cell = [&](int row, TCommDataColumn column) {
        return S(model.data(model.index(row, static_cast<int>(column)), Qt::DisplayRole).toString());
    };
    ASSERT_TRUE(WaitFor([&] { return model.rowCount() > 0; }));
    EXPECT_EQ(cell(0, TCommDataColumn::Direction), "Rx");
    form->TabControl1()->setCurrentIndex(TCommTestForm::TabFrames);
    ASSERT_GE(model.rowCount(), 6);
    for (int row = 0; row < model.rowCount(); ++row) {
        ASSERT_EQ(cell(row, TCommDataColumn::Direction), "Rx") << row;
        const std::string data = cell(row, TCommDataColumn::Data);
        ASSERT_TRUE(data.starts_with("5A A5 ") || data.starts_with("5A A0 ") || data.starts_with("5A A1 ") ||
                    data.starts_with("A5 "))
            << row << ": " << data;
    }

    // Typed bytes go down the line and are listed as sent.
    form->TabControl1()->setCurrentIndex(TCommTestForm::TabData);
    form->Edit1()->setText(QStringLiteral("ff 1  5a"));
    form->ButtonSend()->click();
    EXPECT_EQ(line.Read(3), (Bytes{0xFF, 0x01, 0x5A}));
    bool listed = false;
    for (const TRecordCopy& r : OldestFirst(form->RawData))
        if (r.Direction == ddReceive) {
            EXPECT_FALSE(listed) << "sent once, listed once";
            EXPECT_EQ(r.Data, (Bytes{0xFF, 0x01, 0x5A}));
            listed = true;
        }
    EXPECT_TRUE(listed);
    const auto sentRow = [&] {
        for (int row = 0; row < model.rowCount(); ++row)
            if (cell(row, TCommDataColumn::Direction) == "Tx")
                return row;
        return -1;
    };
    ASSERT_TRUE(WaitFor([&] { return sentRow() >= 0; }));
    EXPECT_EQ(cell(sentRow(), TCommDataColumn::Data), "FF 01 5A");

    card.Stop();
    form.reset();
    engine.SetEnabled(false);
}

}  // namespace
}  // namespace zentaro
