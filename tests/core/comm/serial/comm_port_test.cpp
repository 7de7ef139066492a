/*
 * Tests for TCommPort, a serial port whose worker threads read and write a terminal device and
 * hand notifications to the main thread through TMainThreadDispatcher. The fixture creates a
 * PtyPair, points the port at its slave path and plays the attached device from the master side,
 * feeding input with Pty.Write and taking the port's output with Pty.Read. Handlers such as
 * OnTriggerAvail run in the thread that processes the dispatcher's calls, so tests pump it until a
 * condition holds. Other tests count descriptors and threads before and after, proving that
 * opening, closing, losing the device and failing handlers leave nothing behind, and a few check
 * settings without opening anything.
 */
#include "core/comm/comm_port.h"
#include "core/comm/memory_stream_ex.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <termios.h>
#include <thread>

namespace zentaro {
namespace {

using test::Pattern;
using test::PtyPair;
using test::PumpUntil;

class CommPortTest : public ::testing::Test {
protected:
    // Pty is declared first, so the terminal exists when the port name is set here.
    CommPortTest() { Port.SetPortName(Pty.Path); }

    // Takes everything the port reports, the way an application does.
    void CollectInput()
    {
        // Each report drains the input buffer with GetBlock until it returns 0, so nothing stays
        // behind for the next report.
        Port.OnTriggerAvail = [this](TCustomCommPort& sender, std::uint16_t count) {
            EXPECT_EQ(&sender, &Port);
            EXPECT_GT(count, 0);
            // Handlers must run on the thread that built the fixture; calls from any other thread
            // are counted, and tests expect the count to stay 0.
            if (std::this_thread::get_id() != MainThread)
                ++ForeignThreadCalls;
            std::uint8_t buffer[4096];
            std::uint32_t n;
            while ((n = Port.GetBlock(buffer, sizeof buffer)) > 0)
                Received.insert(Received.end(), buffer, buffer + n);
        };
    }

    bool Pump(const std::function<bool()>& done) { return PumpUntil(Dispatcher, done); }

    PtyPair Pty;
    TMainThreadDispatcher Dispatcher;
    // Declared after Dispatcher and Pty, so it is destroyed before both of them.
    TCommPort Port{Dispatcher};
    std::vector<std::uint8_t> Received;
    // Set while the fixture is constructed, which happens on the test's own thread.
    std::thread::id MainThread = std::this_thread::get_id();
    int ForeignThreadCalls = 0;
};

TEST(CommPortSettings, DefaultsOfANewPort)
{
    TMainThreadDispatcher dispatcher;
    TCommPort port(dispatcher);
    // COM numbers map to /dev/ttyS devices counted from 0, so number 2 gives /dev/ttyS1 and number
    // 5 gives /dev/ttyS4.
    EXPECT_EQ(port.ComNumber(), 2);
    EXPECT_EQ(port.DevicePath(), "/dev/ttyS1");
    EXPECT_EQ(port.BaudRate(), cbr19200);
    EXPECT_EQ(port.Baud(), 19200u);
    EXPECT_EQ(port.FlowControl(), fcNone);
    EXPECT_EQ(port.Parity(), paNone);
    EXPECT_EQ(port.Stopbits(), sb1_0);
    EXPECT_EQ(port.Databits(), 8);
    // Input and output buffers default to 2048 and 4096 bytes; later tests rely on both sizes.
    EXPECT_EQ(port.InSize(), 2048u);
    EXPECT_EQ(port.OutSize(), 4096u);
    EXPECT_FALSE(port.DTR());
    EXPECT_FALSE(port.RTS());
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.Enabled());
    EXPECT_EQ(port.ComHandle(), -1);
    // A closed port holds no descriptor, which reads as -1.
    EXPECT_EQ(port.OutQueCount(), 0u);
}

TEST(CommPortSettings, PortNameWinsOverComNumber)
{
    TMainThreadDispatcher dispatcher;
    TCommPort port(dispatcher);
    port.SetComNumber(5);
    EXPECT_EQ(port.DevicePath(), "/dev/ttyS4");
    port.SetPortName("/dev/ttyUSB0");
    // Once a port name is set, DevicePath uses it and the COM number no longer counts.
    EXPECT_EQ(port.DevicePath(), "/dev/ttyUSB0");
}

TEST(CommPortSettings, BaudTakesOnlyTheListedSpeeds)
{
    TMainThreadDispatcher dispatcher;
    TCommPort port(dispatcher);
    // Each listed speed selects the TBaudRate whose value is its index in BaudRateSpeeds.
    for (int i = 0; i < BaudRateCount; ++i) {
        port.SetBaud(BaudRateSpeeds[i]);
        EXPECT_EQ(port.BaudRate(), static_cast<TBaudRate>(i));
    }
    port.SetBaud(9600);
    // An unlisted speed is ignored and the last valid one stays; 230400 is not in the list either.
    port.SetBaud(12345);
    EXPECT_EQ(port.BaudRate(), cbr9600);
    port.SetBaud(230400);
    EXPECT_EQ(port.BaudRate(), cbr9600);
}

TEST(CommPortOpen, MissingDeviceStaysClosedWithNothingAllocated)
{
    TMainThreadDispatcher dispatcher;
    TCommPort port(dispatcher);
    port.SetPortName("/dev/zentaro-no-such-port");
    bool opened = false;
    port.OnOpen = [&](TCustomCommPort&, std::int32_t) { opened = true; };
    // Counting descriptors and threads before and after shows that the failed open left nothing
    // open or running.
    const std::size_t fds = test::OpenDescriptors();
    const std::size_t threads = test::RunningThreads();
    port.SetOpen(true);
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.Enabled());
    EXPECT_FALSE(opened);
    EXPECT_EQ(test::OpenDescriptors(), fds);
    EXPECT_EQ(test::RunningThreads(), threads);
    const std::uint8_t bytes[3] = {1, 2, 3};
    // A port that failed to open accepts and delivers no bytes.
    EXPECT_EQ(port.PutBlock(bytes, 3), 0u);
    std::uint8_t out[3];
    EXPECT_EQ(port.GetBlock(out, 3), 0u);
    EXPECT_EQ(port.OutBuffUsed(), 0u);
}

TEST(CommPortOpen, AFileThatIsNoTerminalIsNoPort)
{
    TMainThreadDispatcher dispatcher;
    TCommPort port(dispatcher);
    port.SetPortName("/dev/null");
    port.SetOpen(true);
    // /dev/null can be opened but is not a terminal, so the port refuses it.
    EXPECT_FALSE(port.Open());
}

TEST_F(CommPortTest, OpenReportsAndCloseReleases)
{
    std::int32_t openError = -1;
    Port.OnOpen = [&](TCustomCommPort&, std::int32_t error) { openError = error; };
    // Once before counting: a sanitizer runtime starts a helper thread of
    // its own with the first thread of the program.
    Port.SetOpen(true);
    Port.SetOpen(false);
    const std::size_t fds = test::OpenDescriptors();
    const std::size_t threads = test::RunningThreads();
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    EXPECT_TRUE(Port.Enabled());
    EXPECT_GE(Port.ComHandle(), 0);
    EXPECT_EQ(openError, 0);
    // An open port runs three threads of its own, and closing stops all three.
    EXPECT_EQ(test::RunningThreads(), threads + 3);
    Port.SetOpen(true);  // already open: nothing happens
    EXPECT_EQ(test::RunningThreads(), threads + 3);
    Port.SetOpen(false);
    EXPECT_FALSE(Port.Open());
    EXPECT_FALSE(Port.Enabled());
    EXPECT_EQ(Port.ComHandle(), -1);
    EXPECT_EQ(test::OpenDescriptors(), fds);
    EXPECT_EQ(test::RunningThreads(), threads);
}

TEST_F(CommPortTest, DeviceOpenElsewhereCannotBeOpened)
{
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    // A second port object on the same dispatcher and the same terminal.
    TCommPort second(Dispatcher);
    second.SetPortName(Pty.Path);
    second.SetOpen(true);
    // The first port keeps others out, so the second open fails until the first port closes.
    EXPECT_FALSE(second.Open());
    Port.SetOpen(false);
    second.SetOpen(true);
    EXPECT_TRUE(second.Open());
}

TEST_F(CommPortTest, ReceivedBytesArriveInOrderInTheMainThread)
{
    CollectInput();
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    const auto data = Pattern(40000);
    // Blocks of many sizes, including ones larger than the input buffer.
    std::thread card([&] {
        // 2047, 2048 and 2049 sit around the default 2048-byte input buffer; the list repeats
        // until all 40000 bytes are written.
        const std::size_t sizes[] = {1, 2, 25, 9, 300, 2047, 2048, 2049, 5000, 1, 7000};
        std::size_t offset = 0;
        for (std::size_t i = 0; offset < data.size(); ++i) {
            const std::size_t size = std::min(sizes[i % std::size(sizes)], data.size() - offset);
            Pty.Write(data.data() + offset, size);
            offset += size;
        }
    });
    // Pumping on this thread is what runs OnTriggerAvail, which is why ForeignThreadCalls is
    // expected to stay 0.
    ASSERT_TRUE(Pump([&] { return Received.size() >= data.size(); })) << Received.size();
    card.join();
    EXPECT_EQ(Received, data);
    EXPECT_EQ(ForeignThreadCalls, 0);
}

TEST_F(CommPortTest, InputLeftInTheBufferIsReportedAgainAndNothingIsLost)
{
    // A small buffer and a consumer that takes a few bytes per report: the
    // buffer keeps filling up, the rest waits in the driver.
    Port.SetInSize(64);
    Port.OnTriggerAvail = [this](TCustomCommPort&, std::uint16_t count) {
        // A report never announces more than the 64-byte input buffer can hold.
        EXPECT_LE(count, 64);
        std::uint8_t buffer[10];
        // At most 10 bytes are taken per report, so the port must report again while bytes remain,
        // or the transfer would stall.
        const std::uint32_t n = Port.GetBlock(buffer, sizeof buffer);
        Received.insert(Received.end(), buffer, buffer + n);
    };
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    const auto data = Pattern(10000, 7);
    std::thread card([&] { Pty.Write(data); });
    ASSERT_TRUE(Pump([&] { return Received.size() >= data.size(); })) << Received.size();
    card.join();
    EXPECT_EQ(Received, data);
}

TEST_F(CommPortTest, GetBlockTakesWhatIsThere)
{
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    EXPECT_FALSE(Port.CharReady());
    // With nothing received, GetChar gives 0 and CharReady stays false.
    EXPECT_EQ(Port.GetChar(), 0);
    Pty.Write({0x41, 0x42, 0x43});
    ASSERT_TRUE(Pump([&] { return Port.InBuffUsed() == 3; }));
    EXPECT_TRUE(Port.CharReady());
    // 2048 - 3 = 2045 bytes remain free in the default input buffer.
    EXPECT_EQ(Port.InBuffFree(), 2048u - 3);
    EXPECT_EQ(Port.GetChar(), 0x41);
    std::uint8_t buffer[10] = {};
    // Asked for 10, GetBlock returns the 2 bytes left after GetChar took the first.
    EXPECT_EQ(Port.GetBlock(buffer, 10), 2u);
    EXPECT_EQ(buffer[0], 0x42);
    EXPECT_EQ(buffer[1], 0x43);
    EXPECT_EQ(Port.InBuffUsed(), 0u);
    EXPECT_FALSE(Port.CharReady());
}

TEST_F(CommPortTest, FlushInBufferDropsWhatWasReceived)
{
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    Pty.Write(Pattern(100));
    // No handler is set yet, so the 100 bytes stay in the buffer for FlushInBuffer to drop.
    ASSERT_TRUE(Pump([&] { return Port.InBuffUsed() == 100; }));
    Port.FlushInBuffer();
    EXPECT_EQ(Port.InBuffUsed(), 0u);
    CollectInput();
    Pty.Write({9, 8, 7});
    ASSERT_TRUE(Pump([&] { return Received.size() >= 3; }));
    // Only the bytes written after the flush arrive.
    EXPECT_EQ(Received, (std::vector<std::uint8_t>{9, 8, 7}));
}

TEST_F(CommPortTest, PutBlockTakesOnlyWhatFits)
{
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    const auto data = Pattern(5000, 3);
    // Of the 5000 bytes only the 4096 that fit the output buffer are taken; the rest stays with
    // the caller.
    EXPECT_EQ(Port.PutBlock(data.data(), 5000), 4096u);
    const auto sent = Pty.Read(4096);
    EXPECT_EQ(sent, std::vector<std::uint8_t>(data.begin(), data.begin() + 4096));
    ASSERT_TRUE(Pump([&] { return Port.OutBuffUsed() == 0; }));
    // Nothing beyond the accepted 4096 bytes reaches the device.
    EXPECT_TRUE(Pty.ReadAvailable().empty());
}

TEST_F(CommPortTest, PutStreamCharAndString)
{
    TMemoryStreamEx stream;
    for (int i = 0; i < 100; ++i)
        stream.WriteByte(static_cast<std::uint8_t>(i));
    stream.SetPosition(50);
    // On a closed port PutStream sends nothing, yet still moves the stream back to position 0.
    EXPECT_EQ(Port.PutStream(&stream), 0u);  // closed: nothing taken
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(Port.PutStream(nullptr), 0u);

    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    stream.SetPosition(50);
    // PutStream sends from the start of the stream, not from its position: all 100 bytes go out
    // and the position ends at 100.
    EXPECT_EQ(Port.PutStream(&stream), 100u);
    EXPECT_EQ(stream.GetPosition(), 100);
    Port.PutChar('Z');
    Port.PutString("ok\xFF");
    std::vector<std::uint8_t> expected(stream.Memory(), stream.Memory() + 100);
    // The byte 0xFF in the string goes out as it is.
    expected.insert(expected.end(), {'Z', 'o', 'k', 0xFF});
    EXPECT_EQ(Pty.Read(expected.size()), expected);
}

TEST_F(CommPortTest, PutStreamIntoAFullBufferTakesTheFront)
{
    Port.SetOutSize(16);
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    TMemoryStreamEx stream;
    const auto data = Pattern(40, 5);
    stream.WriteBuffer(data.data(), data.size());
    // With a 16-byte output buffer the first 16 of the 40 bytes are taken and the stream's
    // position stops right after them.
    EXPECT_EQ(Port.PutStream(&stream), 16u);
    EXPECT_EQ(stream.GetPosition(), 16);
    EXPECT_EQ(Pty.Read(16), std::vector<std::uint8_t>(data.begin(), data.begin() + 16));
}

TEST_F(CommPortTest, OutputWaitsWhileTheLineIsBlockedAndFlushDropsIt)
{
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    // Nobody reads the master side: the pseudo-terminal fills up, then the
    // output buffer does.
    const auto chunk = Pattern(4096, 11);
    const auto deadline = std::chrono::steady_clock::now() + test::Patience;
    // Keeps filling until the output buffer is full, bounded by the Patience deadline; processing
    // the dispatcher in between lets the port's calls to the main thread run.
    while (Port.OutBuffFree() > 0 && std::chrono::steady_clock::now() < deadline) {
        Port.PutBlock(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
        Dispatcher.WaitAndProcess(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Port.OutBuffFree(), 0u);
    // A full buffer takes not even one more byte.
    EXPECT_EQ(Port.PutBlock(chunk.data(), 1), 0u);
    // Flushing discards the unsent bytes, so all 4096 are free again.
    Port.FlushOutBuffer();
    EXPECT_EQ(Port.OutBuffUsed(), 0u);
    EXPECT_EQ(Port.OutBuffFree(), 4096u);
}

TEST_F(CommPortTest, TxEmptyIsReportedOnceTheOutputIsGone)
{
    int txEmpty = 0;
    Port.OnTxEmptySignal = [&](TCustomCommPort&) { ++txEmpty; };
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    Port.PutString("hello");
    // Reading the 5 bytes on the master side lets the output drain, after which TxEmpty is
    // reported through the dispatcher.
    EXPECT_EQ(Pty.Read(5).size(), 5u);
    ASSERT_TRUE(Pump([&] { return txEmpty > 0; }));
}

// Settings changed while open reach the device at once; the test reads them
// back from its own descriptor of the same terminal.
TEST_F(CommPortTest, LineSettingsChangeWhileOpen)
{
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    auto t = ReadTermios(Pty.Slave);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->OSpeed, 19200u);
    // At open: 19200 baud, eight data bits with no parity, one stop bit and no hardware flow, and
    // raw input with no line editing, echo or signals.
    EXPECT_EQ(t->CFlag & (PARENB | CSIZE | CSTOPB | CRTSCTS), static_cast<std::uint32_t>(CS8));
    EXPECT_EQ(t->LFlag & (ICANON | ECHO | ISIG), 0u);

    Port.SetParity(paEven);
    Port.SetDatabits(7);
    Port.SetStopbits(sb2_0);
    Port.SetBaudRate(cbr256000);
    Port.SetFlowControl(fcSoftware);
    t = ReadTermios(Pty.Slave);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->OSpeed, 256000u);
    // A pseudo-terminal insists on eight data bits and no parity; those two
    // are covered where the settings are computed.
    EXPECT_EQ(t->CFlag & CSTOPB, static_cast<std::uint32_t>(CSTOPB));
    // Software flow control turns on XON/XOFF in both directions.
    EXPECT_EQ(t->IFlag & (IXON | IXOFF), static_cast<std::uint32_t>(IXON | IXOFF));

    // These wait for the next open.
    const int handle = Port.ComHandle();
    // A new COM number and input size wait for the next open, so the handle and the free space
    // stay as they were.
    Port.SetComNumber(9);
    Port.SetInSize(100);
    EXPECT_EQ(Port.ComHandle(), handle);
    EXPECT_EQ(Port.InBuffFree(), 2048u);
    Port.SetOpen(false);
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());  // PortName still wins over ComNumber
    // After reopening, the new 100-byte input buffer is in use.
    EXPECT_EQ(Port.InBuffFree(), 100u);
}

TEST_F(CommPortTest, EverySpeedReachesTheDevice)
{
    for (int i = 0; i < BaudRateCount; ++i) {
        Port.SetBaudRate(static_cast<TBaudRate>(i));
        // Each pass reopens the port at the next speed, checks input and output speed, and closes
        // again before the next.
        Port.SetOpen(true);
        ASSERT_TRUE(Port.Open());
        const auto t = ReadTermios(Pty.Slave);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->OSpeed, BaudRateSpeeds[i]);
        EXPECT_EQ(t->ISpeed, BaudRateSpeeds[i]);
        Port.SetOpen(false);
    }
}

TEST_F(CommPortTest, APseudoTerminalHasNoModemLines)
{
    int lineEvents = 0;
    auto count = [&](TCustomCommPort&) { ++lineEvents; };
    Port.OnCTSSignal = count;
    Port.OnDSRSignal = count;
    Port.OnRLSDSignal = count;
    Port.OnRingSignal = count;
    CollectInput();
    // Hardware flow control must not hold output back for a CTS that does not
    // exist.
    Port.SetFlowControl(fcHardware);
    // DTR and RTS report the state requested even though a pseudo-terminal has no such lines.
    Port.SetDTR(true);
    Port.SetRTS(true);
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    Port.PutString("ping");
    // Output gets through although hardware flow control is on.
    EXPECT_EQ(Pty.Read(4), (std::vector<std::uint8_t>{'p', 'i', 'n', 'g'}));
    Pty.Write({1});
    ASSERT_TRUE(Pump([&] { return Received.size() == 1; }));
    EXPECT_FALSE(Port.CTS());
    EXPECT_FALSE(Port.DSR());
    EXPECT_FALSE(Port.DCD());
    EXPECT_FALSE(Port.RING());
    // No modem-line handler ran, even with traffic in both directions.
    EXPECT_EQ(lineEvents, 0);
    EXPECT_TRUE(Port.DTR());
    EXPECT_TRUE(Port.RTS());
}

TEST_F(CommPortTest, DTRNotifiesOnlyWhileOpen)
{
    int notified = 0;
    Port.OnDTRSignal = [&](TCustomCommPort&) { ++notified; };
    // Before open, the change is only stored and no handler runs.
    Port.SetDTR(true);
    EXPECT_EQ(notified, 0);
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    Port.SetDTR(false);
    // Once the port is open, the change is applied and reported exactly once.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(Port.DTR());
}

TEST_F(CommPortTest, LostFarEndIsReportedOnceAsALineError)
{
    std::vector<std::int32_t> errors;
    Port.OnErrorSignal = [&](TCustomCommPort&, std::int32_t e) { errors.push_back(e); };
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    // Closing the master side hangs up the line as the port sees it.
    Pty.CloseMaster();
    ASSERT_TRUE(Pump([&] { return !errors.empty(); }));
    // The hang-up comes as one line error carrying the value 0.
    EXPECT_EQ(errors, std::vector<std::int32_t>{0});
    // A hung-up line must not keep the reader reporting.
    for (int i = 0; i < 20; ++i)
        Dispatcher.WaitAndProcess(std::chrono::milliseconds(5));
    // Twenty rounds of 5 ms give a repeated report time to show up.
    EXPECT_EQ(errors.size(), 1u);
    Port.SetOpen(false);
    EXPECT_FALSE(Port.Open());
}

// An unplugged device closes the port by itself and says so once; the same
// port object then opens the next device with the settings it had.
TEST_F(CommPortTest, LostDeviceClosesThePortAndTheNextOpenKeepsTheSettings)
{
    CollectInput();
    int lost = 0;
    // Starts as true, so false can only come from the handler finding the port already closed.
    bool openInHandler = true;
    Port.OnDeviceLost = [&](TCustomCommPort& sender) {
        ++lost;
        openInHandler = sender.Open();
    };
    Port.SetBaud(38400);
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    const auto data = Pattern(100);
    Pty.Write(data);
    ASSERT_TRUE(Pump([&] { return Received.size() == data.size(); }));
    Pty.CloseMaster();
    ASSERT_TRUE(Pump([&] { return lost > 0; }));
    EXPECT_FALSE(openInHandler) << "the handler runs once the port is closed";
    // After the loss the port is closed and holds no descriptor.
    EXPECT_FALSE(Port.Open());
    EXPECT_EQ(Port.ComHandle(), -1);
    for (int i = 0; i < 20; ++i)
        Dispatcher.WaitAndProcess(std::chrono::milliseconds(5));
    EXPECT_EQ(lost, 1);

    PtyPair next;
    Port.SetPortName(next.Path);
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    termios t{};
    ASSERT_EQ(tcgetattr(next.Slave, &t), 0);
    // The 38400 set before the loss reaches the new terminal without being set again.
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B38400));
    Received.clear();
    next.Write(data);
    ASSERT_TRUE(Pump([&] { return Received.size() == data.size(); }));
    EXPECT_EQ(Received, data);
    Port.SetOpen(false);
    EXPECT_EQ(lost, 1) << "a close by the application is no loss";
}

TEST_F(CommPortTest, CloseWhileANotificationIsPending)
{
    std::vector<std::uint8_t> delivered;
    Port.OnTriggerAvail = [&](TCustomCommPort& sender, std::uint16_t count) {
        // Takes as many bytes as announced, or fewer if GetBlock returns less.
        std::vector<std::uint8_t> block(count);
        block.resize(sender.GetBlock(block.data(), count));
        delivered.insert(delivered.end(), block.begin(), block.end());
    };
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    const auto data = Pattern(10);
    Pty.Write(data);
    // The reader now sits in its call to the main thread, which is not pumping.
    const auto deadline = std::chrono::steady_clock::now() + test::Patience;
    // Waits, bounded by Patience, until the reader's notification is queued but not yet run.
    while (!Dispatcher.HasPendingCalls() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Dispatcher.HasPendingCalls());
    const std::size_t threads = test::RunningThreads();
    Port.SetOpen(false);
    EXPECT_FALSE(Port.Open());
    // Closing stops the port's three threads and leaves no call pending.
    EXPECT_EQ(test::RunningThreads(), threads - 3);
    EXPECT_FALSE(Dispatcher.HasPendingCalls());
    // What was announced before the close was still delivered.
    EXPECT_EQ(delivered, std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(delivered.size())));
    EXPECT_FALSE(delivered.empty());
}

TEST_F(CommPortTest, CloseFromInsideANotification)
{
    int handled = 0;
    Port.OnTriggerAvail = [&](TCustomCommPort& sender, std::uint16_t) {
        ++handled;
        // Closing from inside the handler takes effect at once.
        sender.SetOpen(false);
        EXPECT_FALSE(sender.Open());
    };
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    Pty.Write(Pattern(10));
    ASSERT_TRUE(Pump([&] { return !Port.Open(); }));
    // The closed port makes no further reports, so the handler ran just once.
    EXPECT_EQ(handled, 1);
    // And it opens again as if nothing happened.
    CollectInput();
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    Pty.Write({5});
    ASSERT_TRUE(Pump([&] { return Received.size() == 1; }));
}

TEST_F(CommPortTest, HandlerFailureDuringCloseComesOutAfterTheClose)
{
    Port.SetOpen(true);
    ASSERT_TRUE(Port.Open());
    // Another worker's call that fails, queued while nobody pumps: close runs
    // it while it waits for its own workers.
    std::thread other([&] { Dispatcher.Call([] { throw std::runtime_error("consumer failed"); }); });
    while (!Dispatcher.HasPendingCalls())
        std::this_thread::yield();
    try {
        // The close completes and then hands the queued call's exception on to its caller.
        Port.SetOpen(false);
        ADD_FAILURE() << "the failure was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "consumer failed");
    }
    other.join();
    EXPECT_FALSE(Port.Open());
    EXPECT_EQ(Port.ComHandle(), -1);
}

TEST_F(CommPortTest, ThousandsOfOpenAndCloseCyclesLeakNothing)
{
    CollectInput();
    Port.SetOpen(true);  // see OpenReportsAndCloseReleases
    Port.SetOpen(false);
    const std::size_t fds = test::OpenDescriptors();
    const std::size_t threads = test::RunningThreads();
    // 3000 cycles, with traffic every 100th, must leave the descriptor and thread counts as they
    // were.
    for (int i = 0; i < 3000; ++i) {
        Port.SetOpen(true);
        ASSERT_TRUE(Port.Open()) << "cycle " << i;
        if (i % 100 == 0) {
            // Now and then with traffic both ways and a report in flight.
            Port.PutChar('x');
            Pty.Write({static_cast<std::uint8_t>(i)});
            Dispatcher.WaitAndProcess(std::chrono::milliseconds(1));
        }
        Port.SetOpen(false);
    }
    // Drains the x bytes sent during the cycles from the master side.
    Pty.ReadAvailable();
    EXPECT_EQ(test::OpenDescriptors(), fds);
    EXPECT_EQ(test::RunningThreads(), threads);
}

TEST(CommPortSignals, HandlersRunInTheirOrderAndRxCharIsNotOne)
{
    // SignalDispatch works on a port that was never opened.
    TMainThreadDispatcher dispatcher;
    TCommPort port(dispatcher);
    std::vector<std::string> calls;
    auto record = [&](const char* name) { return [&calls, name](TCustomCommPort&) { calls.push_back(name); }; };
    port.OnRLSDSignal = record("rlsd");
    port.OnBreakSignal = record("break");
    port.OnCTSSignal = record("cts");
    port.OnDSRSignal = record("dsr");
    port.OnErrorSignal = [&](TCustomCommPort&, std::int32_t errors) { calls.push_back("error" + std::to_string(errors)); };
    port.OnRingSignal = record("ring");
    port.OnTxEmptySignal = record("txempty");
    // 0x1FF sets the low nine bits; each assigned handler runs once, in the order listed below,
    // and the error handler gets 0.
    port.SignalDispatch(0x1FF);
    EXPECT_EQ(calls, (std::vector<std::string>{"rlsd", "break", "cts", "dsr", "error0", "ring", "txempty"}));
    calls.clear();
    port.SignalDispatch(EventRxChar | EventRxFlag);
    // Receive events call none of these handlers.
    EXPECT_TRUE(calls.empty());
    port.SignalDispatch(EventCTS | EventRing);
    // Only the handlers for the bits that are set run, still in the same relative order.
    EXPECT_EQ(calls, (std::vector<std::string>{"cts", "ring"}));
}

}  // namespace
}  // namespace zentaro
