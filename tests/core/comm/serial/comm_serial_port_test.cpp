/*
 * Tests TCommSerialPort against a pseudo-terminal. Bytes written at the terminal's far side must
 * leave the adapter's pin as blocks, on the thread that pumps the dispatcher. Blocks sent into the
 * pin must either reach the terminal or be counted and reported as dropped. The fixture connects a
 * test pin, Far, to the adapter's pin and records every block Far receives. Each test then drives
 * either the terminal or Far and pumps the dispatcher until a condition holds.
 */
#include "core/comm/comm_serial_port.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zentaro {
namespace {

using test::Pattern;
using test::PtyPair;
using test::PumpUntil;

// The adapter with the frame receiver's place taken by a pin of the test.
class CommSerialPortTest : public ::testing::Test {
protected:
    CommSerialPortTest()
    {
        Adapter.SetPortName(Pty.Path);
        Far.Connect(Adapter.Pin);
        // Counts blocks, empty blocks and blocks delivered on any thread other than the fixture's,
        // then appends the bytes. ForeignThreadBlocks staying zero shows that delivery goes
        // through the dispatcher.
        Far.OnReceive = [this](TMemoryStreamEx& block) {
            ++Blocks;
            if (block.Size() == 0)
                ++EmptyBlocks;
            if (std::this_thread::get_id() != MainThread)
                ++ForeignThreadBlocks;
            Received.insert(Received.end(), block.Memory(), block.Memory() + block.Size());
        };
    }

    // Runs queued dispatcher calls on this thread until done() holds. Tests assert the result so
    // that a wait that gives up fails the test instead of letting it check partial data.
    bool Pump(const std::function<bool()>& done) { return PumpUntil(Dispatcher, done); }

    void Send(const std::vector<std::uint8_t>& data)
    {
        // Wraps the bytes in a stream and pushes them through Far into the adapter's pin, the path
        // a frame sender takes.
        TMemoryStreamEx block;
        block.WriteBuffer(data.data(), data.size());
        Far.Send(block);
    }

    // Members are built in declaration order, so Pty.Path and Dispatcher already exist when
    // Adapter is constructed and the constructor body runs.
    PtyPair Pty;
    TMainThreadDispatcher Dispatcher;
    TCommSerialPort Adapter{Dispatcher};
    TCommPin Far;
    std::vector<std::uint8_t> Received;
    int Blocks = 0;
    int EmptyBlocks = 0;
    int ForeignThreadBlocks = 0;
    // Captured during construction on the test's own thread, which is also the thread that later
    // pumps the dispatcher.
    std::thread::id MainThread = std::this_thread::get_id();
};

TEST_F(CommSerialPortTest, ReceivedBytesLeaveThroughThePin)
{
    Adapter.SetOpen(true);
    ASSERT_TRUE(Adapter.Open());
    const auto data = Pattern(30000, 21);
    // Writes from another thread in 25-byte pieces (30000 / 25 = 1200 writes), so the adapter sees
    // many small arrivals that it must pass on in order.
    std::thread card([&] {
        for (std::size_t offset = 0; offset < data.size(); offset += 25)
            Pty.Write(data.data() + offset, std::min<std::size_t>(25, data.size() - offset));
    });
    ASSERT_TRUE(Pump([&] { return Received.size() >= data.size(); }));
    card.join();
    EXPECT_EQ(Received, data);
    EXPECT_EQ(Adapter.RxCount, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(ForeignThreadBlocks, 0);
    // A zero input buffer shows that everything read was handed on rather than held back.
    EXPECT_EQ(Adapter.InBuffUsed(), 0u);
}

TEST_F(CommSerialPortTest, AReportWithNothingBufferedSendsAnEmptyBlock)
{
    Adapter.SetOpen(true);
    ASSERT_TRUE(Adapter.Open());
    // Calls the availability report directly while nothing is buffered. Exactly one block still
    // goes out, it is empty, and no bytes are counted.
    Adapter.DoTriggerAvail(Adapter, 5);
    EXPECT_EQ(Blocks, 1);
    EXPECT_EQ(EmptyBlocks, 1);
    EXPECT_EQ(Adapter.RxCount, 0);
}

TEST_F(CommSerialPortTest, ReceivedDataWithoutAPartnerIsCountedAndDropped)
{
    Far.Disconnect();
    Adapter.SetOpen(true);
    ASSERT_TRUE(Adapter.Open());
    Pty.Write(Pattern(50));
    // Without a partner the bytes are still counted in RxCount, and the input buffer is emptied
    // rather than kept.
    ASSERT_TRUE(Pump([&] { return Adapter.RxCount == 50; }));
    EXPECT_TRUE(Received.empty());
    EXPECT_EQ(Adapter.InBuffUsed(), 0u);
}

TEST_F(CommSerialPortTest, ABlockLargerThanTheBufferGoesOutWholeAndOnce)
{
    Adapter.SetOpen(true);
    ASSERT_TRUE(Adapter.Open());
    const auto data = Pattern(20000, 4);
    std::vector<std::uint8_t> line;
    // The reader starts first so the terminal drains while Send is still writing. All 20000 bytes
    // must arrive in one piece, with none dropped and nothing extra.
    std::thread reader([&] { line = Pty.Read(data.size()); });
    Send(data);
    reader.join();
    EXPECT_EQ(line, data);
    EXPECT_EQ(Adapter.TxCount, 20000);
    EXPECT_EQ(Adapter.TxDroppedCount, 0);
    EXPECT_TRUE(Pty.ReadAvailable().empty());
}

TEST_F(CommSerialPortTest, ABlockForAClosedPortIsDroppedAndReported)
{
    std::uint32_t reported = 0;
    Adapter.OnTxDropped = [&](TCommSerialPort& sender, std::uint32_t dropped) {
        EXPECT_EQ(&sender, &Adapter);
        reported += dropped;
    };
    // The port was never opened, so all 300 bytes count as sent and as dropped, and OnTxDropped
    // reports the whole amount with the adapter as sender.
    Send(Pattern(300));
    EXPECT_EQ(Adapter.TxCount, 300);
    EXPECT_EQ(Adapter.TxDroppedCount, 300);
    EXPECT_EQ(reported, 300u);
}

TEST_F(CommSerialPortTest, AStalledLineDropsTheRestAfterTheStallTime)
{
    std::uint32_t reported = 0;
    Adapter.OnTxDropped = [&](TCommSerialPort&, std::uint32_t dropped) { reported += dropped; };
    // With a 100 ms stall limit and 1 MiB (1048576 bytes) unread, Send gives up on the rest. The
    // kept prefix is the size minus the dropped count; reading it lets the output buffer empty.
    Adapter.TxStallTimeout = std::chrono::milliseconds(100);
    Adapter.SetOpen(true);
    ASSERT_TRUE(Adapter.Open());
    // Nobody reads the line: far more than the pseudo-terminal holds.
    const auto data = Pattern(1 << 20, 9);
    Send(data);
    EXPECT_GT(Adapter.TxDroppedCount, 0);
    EXPECT_EQ(static_cast<std::int64_t>(reported), Adapter.TxDroppedCount);
    // What was taken arrives once the line moves again, and nothing else.
    const auto kept = static_cast<std::size_t>(static_cast<std::int64_t>(data.size()) - Adapter.TxDroppedCount);
    const auto line = Pty.Read(kept);
    EXPECT_EQ(line, std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept)));
    ASSERT_TRUE(Pump([&] { return Adapter.OutBuffUsed() == 0; }));
    EXPECT_TRUE(Pty.ReadAvailable().empty());
}

TEST_F(CommSerialPortTest, DestroyingTheAdapterWhileReportsAreQueued)
{
    // Heap-allocated so it can be destroyed mid-test. The test waits until a report is queued,
    // then destroys the adapter: the pin disconnects, the queued call is gone from the dispatcher
    // and no block reaches the partner.
    auto adapter = std::make_unique<TCommSerialPort>(Dispatcher);
    adapter->SetPortName(Pty.Path);
    TCommPin far;
    far.Connect(adapter->Pin);
    int blocks = 0;
    far.OnReceive = [&](TMemoryStreamEx&) { ++blocks; };
    adapter->SetOpen(true);
    ASSERT_TRUE(adapter->Open());
    Pty.Write(Pattern(10));
    const auto deadline = std::chrono::steady_clock::now() + test::Patience;
    while (!Dispatcher.HasPendingCalls() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    adapter.reset();
    EXPECT_FALSE(far.Connected());
    EXPECT_EQ(blocks, 0);
    EXPECT_FALSE(Dispatcher.HasPendingCalls());
}

}  // namespace
}  // namespace zentaro
