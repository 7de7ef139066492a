/*
 * Tests the POSIX serial layer's pure functions and two system edges. ComputeTermios turns earlier
 * terminal values plus TSerialLineSettings into raw-mode termios values. LineEventBits turns two
 * modem line readings and optional counter readings into event bits. The other tests cover
 * TSerialDevice::Open's error codes and the signal that ends a blocked modem wait. Cooked()
 * supplies a start state with many flags set, so each test sees which flags ComputeTermios clears
 * or sets.
 */
#include "core/comm/posix_serial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zentaro {
namespace {

// The kernel's "speed in c_ospeed" code; the C library does not name it.
constexpr std::uint32_t KernelBOTHER = 0010000;
// CBAUD covers the whole speed field, so a non-table speed shows up as KernelBOTHER in this mask.
constexpr std::uint32_t SpeedBits = CBAUD;  // includes BOTHER

// Cooked terminal defaults, so that every raw-mode change shows.
TTermiosValues Cooked()
{
    // Sets every flag raw mode must clear, plus CS7, parity, CRTSCTS, a nonzero VMin and VTime,
    // and 38400 as the speed.
    TTermiosValues v;
    v.IFlag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT | INPCK;
    v.OFlag = OPOST | ONLCR;
    v.CFlag = B38400 | CS7 | CREAD | PARENB | CRTSCTS;
    v.LFlag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    v.VMin = 4;
    v.VTime = 3;
    v.ISpeed = v.OSpeed = 38400;
    return v;
}

TSerialLineSettings Settings(std::uint32_t speed = 19200, std::int32_t dataBits = 8, TParity parity = paNone,
                             TStopbits stop = sb1_0, TFlowControl flow = fcNone)
{
    return {speed, dataBits, parity, stop, flow};
}

TEST(ComputeTermios, RawModeWhateverCameBefore)
{
    // With 19200 8N1 and no flow control, input, output and local processing are all cleared.
    // CREAD and CLOCAL are set and size becomes CS8. VMin 1 with VTime 0 makes a read return as
    // soon as one byte arrives.
    const auto v = ComputeTermios(Cooked(), Settings());
    EXPECT_EQ(v.IFlag & (ICRNL | IXON | IXANY | IXOFF | BRKINT | INPCK | IMAXBEL), 0u);
    EXPECT_EQ(v.OFlag & OPOST, 0u);
    EXPECT_EQ(v.LFlag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(v.CFlag & (CREAD | CLOCAL), static_cast<std::uint32_t>(CREAD | CLOCAL));
    EXPECT_EQ(v.CFlag & (PARENB | CRTSCTS | CSTOPB), 0u);
    EXPECT_EQ(v.CFlag & CSIZE, static_cast<std::uint32_t>(CS8));
    EXPECT_EQ(v.VMin, 1);
    EXPECT_EQ(v.VTime, 0);
}

TEST(ComputeTermios, EverySpeedOfTheTable)
{
    struct Case {
        std::uint32_t Speed;
        std::uint32_t Code;
    };
    // Speeds with a standard code use it. 14400, 56000, 128000 and 256000 have none, so they get
    // KernelBOTHER with the exact speed in OSpeed and ISpeed. Rows must follow BaudRateSpeeds'
    // order, and the static_assert forces a row for every entry.
    const Case cases[] = {
        {110, B110},        {300, B300},         {600, B600},           {1200, B1200},
        {2400, B2400},      {4800, B4800},       {9600, B9600},         {14400, KernelBOTHER},
        {19200, B19200},    {38400, B38400},     {56000, KernelBOTHER}, {57600, B57600},
        {115200, B115200},  {128000, KernelBOTHER}, {256000, KernelBOTHER},
    };
    static_assert(std::size(cases) == BaudRateCount);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].Speed, BaudRateSpeeds[i]);
        const auto v = ComputeTermios(Cooked(), Settings(cases[i].Speed));
        EXPECT_EQ(v.CFlag & SpeedBits, cases[i].Code) << cases[i].Speed;
        EXPECT_EQ(v.CFlag & CIBAUD, 0u) << "input speed follows the output speed";
        EXPECT_EQ(v.OSpeed, cases[i].Speed);
        EXPECT_EQ(v.ISpeed, cases[i].Speed);
    }
}

TEST(ComputeTermios, ParityIncludingMarkAndSpace)
{
    struct Case {
        TParity Parity;
        std::uint32_t Bits;
    };
    // Mark and space use CMSPAR; mark adds PARODD and space does not.
    const Case cases[] = {
        {paNone, 0},
        {paOdd, PARENB | PARODD},
        {paEven, PARENB},
        {paMark, PARENB | PARODD | CMSPAR},
        {paSpace, PARENB | CMSPAR},
    };
    for (const auto& c : cases) {
        const auto v = ComputeTermios(Cooked(), Settings(19200, 8, c.Parity));
        EXPECT_EQ(v.CFlag & (PARENB | PARODD | CMSPAR), c.Bits) << c.Parity;
        // INPCK is cleared for every parity, so received parity errors are not checked.
        EXPECT_EQ(v.IFlag & INPCK, 0u) << "received parity is not checked";
    }
}

TEST(ComputeTermios, DataAndStopBits)
{
    struct Case {
        std::int32_t DataBits;
        std::uint32_t Size;
    };
    // Out-of-range data bits are clamped: 4 gives CS5 and 9 gives CS8.
    const Case cases[] = {{4, CS5}, {5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}, {9, CS8}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeTermios(Cooked(), Settings(19200, c.DataBits)).CFlag & CSIZE, c.Size) << c.DataBits;

    EXPECT_EQ(ComputeTermios(Cooked(), Settings(19200, 8, paNone, sb1_0)).CFlag & CSTOPB, 0u);
    // 1.5 stop bits set CSTOPB just as 2 do.
    EXPECT_NE(ComputeTermios(Cooked(), Settings(19200, 8, paNone, sb1_5)).CFlag & CSTOPB, 0u);
    EXPECT_NE(ComputeTermios(Cooked(), Settings(19200, 8, paNone, sb2_0)).CFlag & CSTOPB, 0u);
}

TEST(ComputeTermios, FlowControlModes)
{
    auto flow = [](TFlowControl f) {
        const auto v = ComputeTermios(Cooked(), Settings(19200, 8, paNone, sb1_0, f));
        return std::pair<std::uint32_t, std::uint32_t>(v.IFlag & (IXON | IXOFF | IXANY), v.CFlag & CRTSCTS);
    };
    EXPECT_EQ(flow(fcNone), std::make_pair(0u, 0u));
    // Software flow sets IXON and IXOFF but never IXANY; hardware flow sets only CRTSCTS.
    EXPECT_EQ(flow(fcSoftware), std::make_pair(static_cast<std::uint32_t>(IXON | IXOFF), 0u));
    EXPECT_EQ(flow(fcHardware), std::make_pair(0u, static_cast<std::uint32_t>(CRTSCTS)));
}

TEST(LineEventBits, ChangesOfTheModemLines)
{
    const TModemLines none;
    // Arguments are the earlier and later line readings, with fields in the order CTS, DSR, ring,
    // DCD. Each line that changes adds its event bit.
    EXPECT_EQ(LineEventBits(none, none, std::nullopt, std::nullopt), 0u);
    EXPECT_EQ(LineEventBits(none, {true, false, false, false}, std::nullopt, std::nullopt), EventCTS);
    EXPECT_EQ(LineEventBits(none, {false, true, false, false}, std::nullopt, std::nullopt), EventDSR);
    EXPECT_EQ(LineEventBits(none, {false, false, false, true}, std::nullopt, std::nullopt), EventRLSD);
    EXPECT_EQ(LineEventBits({true, true, false, true}, none, std::nullopt, std::nullopt),
              EventCTS | EventDSR | EventRLSD);
    // Ring counts when the ringing stops.
    EXPECT_EQ(LineEventBits(none, {false, false, true, false}, std::nullopt, std::nullopt), 0u);
    EXPECT_EQ(LineEventBits({false, false, true, false}, none, std::nullopt, std::nullopt), EventRing);
}

TEST(LineEventBits, CountersCatchWhatTheLinesNoLongerShow)
{
    const TModemLines none;
    const TLineCounters zero;
    struct Case {
        // A pointer to member lets one loop cover every counter.
        std::int64_t TLineCounters::*Counter;
        std::uint32_t Event;
    };
    const Case cases[] = {
        {&TLineCounters::CTS, EventCTS},          {&TLineCounters::DSR, EventDSR},
        {&TLineCounters::DCD, EventRLSD},         {&TLineCounters::Ring, EventRing},
        {&TLineCounters::Break, EventBreak},      {&TLineCounters::Frame, EventError},
        {&TLineCounters::Overrun, EventError},    {&TLineCounters::Parity, EventError},
        {&TLineCounters::BufferOverrun, EventError},
    };
    for (const auto& c : cases) {
        TLineCounters after;
        after.*c.Counter = 2;  // toggled and back: the lines look the same
        // A counter rising from 0 to 2 while the lines look unchanged still yields its event. All
        // four error counters map to EventError, and equal counters yield nothing.
        EXPECT_EQ(LineEventBits(none, none, zero, after), c.Event);
        EXPECT_EQ(LineEventBits(none, none, after, after), 0u);
    }
    TLineCounters after;
    after.Break = 1;
    EXPECT_EQ(LineEventBits(none, none, std::nullopt, after), 0u) << "no earlier reading, no change";
}

TEST(SerialDevice, OpenFailsWithTheReason)
{
    int error = 0;
    // A failed Open returns null and puts errno in error: ENOENT for a missing path, ENOTTY for a
    // device that is not a terminal.
    EXPECT_EQ(TSerialDevice::Open("/dev/zentaro-no-such-port", error), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(TSerialDevice::Open("/dev/null", error), nullptr);
    EXPECT_EQ(error, ENOTTY);
}

// A status worker blocked in the driver's modem wait is ended by a signal;
// no pseudo-terminal supports that wait, so a blocking read stands in for it.
TEST(ModemWaitInterrupt, EndsABlockingSystemCall)
{
    // Must succeed before InterruptModemWait is used.
    ASSERT_TRUE(PrepareModemWaitInterrupt());
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::atomic<int> result{0};
    std::thread blocked([&] {
        char c;
        const ssize_t n = ::read(pipeFds[0], &c, 1);
        // The result is errno if the read failed and -1 if it returned a byte; zero means still
        // blocked.
        result = n < 0 ? errno : -1;
    });
    // The signal may come before the read has started; send until it ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A signal sent before the read starts has no effect, so it is resent every 5 ms for up to 20
    // s.
    while (result == 0 && std::chrono::steady_clock::now() < deadline) {
        InterruptModemWait(blocked);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (result == 0) {
        // A byte unblocks the read so the join cannot hang; the result is then -1 and the final
        // check fails.
        ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);  // do not leave the thread hanging
    }
    blocked.join();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // EINTR shows the signal ends the system call instead of letting it restart.
    EXPECT_EQ(result, EINTR);
}

}  // namespace
}  // namespace zentaro
