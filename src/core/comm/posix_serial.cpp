/*
 * Drives a local serial device through the kernel's termios2 and modem-control ioctls on a
 * non-blocking descriptor. Open checks that the node is a terminal with TCGETS2, takes an flock
 * and only then sets TIOCEXCL; the destructor clears that flag before closing. ApplySettings reads
 * the kernel settings, passes them through ComputeTermios and writes them back, so fields this
 * code never touches keep their kernel values. LineEventBits turns two snapshots of lines and
 * counters into Event bits. WaitModemChange blocks in TIOCMIWAIT, and only the signal that
 * PrepareModemWaitInterrupt prepared and InterruptModemWait sends can end it early.
 */
#include "core/comm/posix_serial.h"

// The kernel's termios2 is used directly; the C library's <termios.h> must not
// be included in this file (its struct termios clashes with the kernel's).
#include <asm/termbits.h>
#include <linux/serial.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zentaro {

namespace {

// Any rate without a classic code, e.g. 14400, yields BOTHER, and the kernel then takes the exact
// rate from c_ispeed and c_ospeed, which ComputeTermios always fills.
std::uint32_t ClassicSpeedCode(std::uint32_t speed)
{
    switch (speed) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return BOTHER;
    }
}

TTermiosValues FromKernel(const termios2& t)
{
    TTermiosValues v;
    v.IFlag = t.c_iflag;
    v.OFlag = t.c_oflag;
    v.CFlag = t.c_cflag;
    v.LFlag = t.c_lflag;
    v.VMin = t.c_cc[VMIN];
    v.VTime = t.c_cc[VTIME];
    v.ISpeed = t.c_ispeed;
    v.OSpeed = t.c_ospeed;
    return v;
}

// Writes into an existing termios2 rather than a fresh one, so the other control characters and
// fields that TTermiosValues does not hold stay as they were read.
void ToKernel(const TTermiosValues& v, termios2& t)
{
    t.c_iflag = v.IFlag;
    t.c_oflag = v.OFlag;
    t.c_cflag = v.CFlag;
    t.c_lflag = v.LFlag;
    t.c_cc[VMIN] = v.VMin;
    t.c_cc[VTIME] = v.VTime;
    t.c_ispeed = v.ISpeed;
    t.c_ospeed = v.OSpeed;
}

// A counter that went down gives a negative value, which the > 0 tests in LineEventBits treat as
// no event.
std::int64_t Increase(std::int64_t before, std::int64_t after) { return after - before; }

// Picked from the top of the real-time range, away from the low ones that
// threading libraries take.
int ModemWaitSignal() { return SIGRTMAX - 3; }

// Does nothing; its job is that the signal ends a blocked ioctl with EINTR instead of taking the
// default action of a real-time signal, which ends the process.
void IgnoreSignal(int) {}

}  // namespace

TTermiosValues ComputeTermios(const TTermiosValues& current, const TSerialLineSettings& settings)
{
    // Starting from current keeps every flag that is not cleared below, such as those of the line
    // discipline.
    TTermiosValues v = current;
    v.IFlag &= ~static_cast<std::uint32_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                           IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    v.OFlag &= ~static_cast<std::uint32_t>(OPOST);
    v.LFlag &= ~static_cast<std::uint32_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    v.CFlag &= ~static_cast<std::uint32_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // CLOCAL: a missing carrier must neither block the open nor hang the line
    // up; HUPCL drops DTR and RTS on the last close, as the port closes.
    v.CFlag |= CREAD | CLOCAL | HUPCL;

    // Clamps before choosing the size: 4 becomes CS5, 9 becomes CS8, and 7 stays CS7.
    switch (settings.DataBits <= 5 ? 5 : settings.DataBits >= 8 ? 8 : settings.DataBits) {
    case 5: v.CFlag |= CS5; break;
    case 6: v.CFlag |= CS6; break;
    case 7: v.CFlag |= CS7; break;
    default: v.CFlag |= CS8; break;
    }
    // Every setting other than sb1_0, one and a half stop bits included, sets CSTOPB, which means
    // two stop bits.
    if (settings.Stopbits != sb1_0)
        v.CFlag |= CSTOPB;
    switch (settings.Parity) {
    case paNone: break;
    case paOdd: v.CFlag |= PARENB | PARODD; break;
    case paEven: v.CFlag |= PARENB; break;
    // With CMSPAR, PARODD selects a parity bit that is always 1 (mark); without PARODD it is
    // always 0 (space).
    case paMark: v.CFlag |= PARENB | CMSPAR | PARODD; break;
    case paSpace: v.CFlag |= PARENB | CMSPAR; break;
    }
    switch (settings.FlowControl) {
    case fcNone: break;
    case fcSoftware: v.IFlag |= IXON | IXOFF; break;
    case fcHardware: v.CFlag |= CRTSCTS; break;
    }
    // Input speed 0 in CIBAUD means "same as output".
    v.CFlag |= ClassicSpeedCode(settings.Speed);
    // For 56000, CFlag carries BOTHER and both speeds are 56000; for 9600, CFlag carries B9600 and
    // the speeds are still set to 9600.
    v.ISpeed = settings.Speed;
    v.OSpeed = settings.Speed;
    // Non-blocking reads anyway; VMIN 1 makes poll() report every single byte.
    v.VMin = 1;
    v.VTime = 0;
    return v;
}

std::optional<TTermiosValues> ReadTermios(int fd)
{
    termios2 t{};
    // Fails for any descriptor that is not a terminal, which gives nothing.
    if (ioctl(fd, TCGETS2, &t) != 0)
        return std::nullopt;
    return FromKernel(t);
}

std::uint32_t LineEventBits(const TModemLines& before, const TModemLines& after,
                            const std::optional<TLineCounters>& countersBefore,
                            const std::optional<TLineCounters>& countersAfter)
{
    std::uint32_t events = 0;
    // Level comparisons catch a line that is different now; the counters below catch a line that
    // toggled and came back, e.g. CTS with equal levels but a counter that rose by 2.
    if (before.CTS != after.CTS)
        events |= EventCTS;
    if (before.DSR != after.DSR)
        events |= EventDSR;
    if (before.DCD != after.DCD)
        events |= EventRLSD;
    // Ring is reported on its trailing edge, as a ring indicator does.
    if (before.Ring && !after.Ring)
        events |= EventRing;
    // Counters count only when both readings have them; with one missing, only the level
    // comparisons decide.
    if (countersBefore && countersAfter) {
        const TLineCounters& a = *countersBefore;
        const TLineCounters& b = *countersAfter;
        if (Increase(a.CTS, b.CTS) > 0)
            events |= EventCTS;
        if (Increase(a.DSR, b.DSR) > 0)
            events |= EventDSR;
        if (Increase(a.DCD, b.DCD) > 0)
            events |= EventRLSD;
        if (Increase(a.Ring, b.Ring) > 0)
            events |= EventRing;
        if (Increase(a.Break, b.Break) > 0)
            events |= EventBreak;
        // Frame, overrun, parity and buffer-overrun counts all fold into the single EventError
        // bit.
        if (Increase(a.Frame, b.Frame) > 0 || Increase(a.Overrun, b.Overrun) > 0 ||
            Increase(a.Parity, b.Parity) > 0 || Increase(a.BufferOverrun, b.BufferOverrun) > 0)
            events |= EventError;
    }
    return events;
}

std::unique_ptr<TSerialDevice> TSerialDevice::Open(const std::string& path, int& error)
{
    error = 0;
    // O_NONBLOCK keeps the open from waiting for a carrier and makes reads return EAGAIN instead
    // of blocking.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    termios2 t{};
    // Any failure here is reported as ENOTTY, whatever errno says.
    if (ioctl(fd, TCGETS2, &t) != 0) {
        error = ENOTTY;
        ::close(fd);
        return nullptr;
    }
    // TIOCEXCL keeps other openers out but not root; the lock covers the rest
    // of the programs that play by the usual rules, and a second port here.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK becomes EBUSY, so PortProblemFromError reports the device as busy.
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    // Set only after the lock succeeded: setting it earlier and then failing would leave the other
    // holder's terminal exclusive after this close, since the flag belongs to the terminal. The
    // result is not checked.
    ioctl(fd, TIOCEXCL);
    return std::unique_ptr<TSerialDevice>(new TSerialDevice(fd));
}

TSerialDevice::~TSerialDevice()
{
    // The exclusive flag belongs to the terminal, not to this descriptor, and
    // would otherwise outlive us while anyone else keeps it open.
    ioctl(FFd, TIOCNXCL);
    ::close(FFd);
}

bool TSerialDevice::ApplySettings(const TSerialLineSettings& settings)
{
    termios2 t{};
    if (ioctl(FFd, TCGETS2, &t) != 0)
        return false;
    // A round trip through TTermiosValues, so ComputeTermios sees the live settings.
    ToKernel(ComputeTermios(FromKernel(t), settings), t);
    return ioctl(FFd, TCSETS2, &t) == 0;
}

bool TSerialDevice::SetDTR(bool on)
{
    const int bits = TIOCM_DTR;
    // TIOCMBIS and TIOCMBIC change only the bits given, so RTS and the other lines keep their
    // state.
    return ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool TSerialDevice::SetRTS(bool on)
{
    const int bits = TIOCM_RTS;
    return ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

// The break lasts until SetBreak(false) is called.
bool TSerialDevice::SetBreak(bool on) { return ioctl(FFd, on ? TIOCSBRK : TIOCCBRK) == 0; }

std::optional<TModemLines> TSerialDevice::ModemLines() const
{
    int bits = 0;
    if (ioctl(FFd, TIOCMGET, &bits) != 0)
        return std::nullopt;
    TModemLines lines;
    lines.CTS = (bits & TIOCM_CTS) != 0;
    lines.DSR = (bits & TIOCM_DSR) != 0;
    lines.Ring = (bits & TIOCM_RNG) != 0;
    lines.DCD = (bits & TIOCM_CD) != 0;
    return lines;
}

std::optional<TLineCounters> TSerialDevice::Counters() const
{
    serial_icounter_struct k{};
    // Drivers without interrupt counters fail this ioctl, which gives nothing.
    if (ioctl(FFd, TIOCGICOUNT, &k) != 0)
        return std::nullopt;
    TLineCounters c;
    c.CTS = k.cts;
    c.DSR = k.dsr;
    c.Ring = k.rng;
    c.DCD = k.dcd;
    c.Frame = k.frame;
    c.Overrun = k.overrun;
    c.Parity = k.parity;
    c.Break = k.brk;
    c.BufferOverrun = k.buf_overrun;
    return c;
}

TSerialDevice::TModemWait TSerialDevice::WaitModemChange() const
{
    if (ioctl(FFd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG) == 0)
        return TModemWait::Changed;
    // Interrupted is what InterruptModemWait produces; the errnos of a driver that cannot wait
    // mean Unsupported, and anything else means Failed.
    switch (errno) {
    case EINTR:
        return TModemWait::Interrupted;
    case ENOTTY:
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
        return TModemWait::Unsupported;
    default:
        return TModemWait::Failed;
    }
}

std::uint32_t TSerialDevice::InQueue() const
{
    int n = 0;
    // A failed ioctl or a negative count gives 0.
    return ioctl(FFd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::uint32_t TSerialDevice::OutQueue() const
{
    int n = 0;
    return ioctl(FFd, TIOCOUTQ, &n) == 0 && n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

void TSerialDevice::Purge(bool input, bool output)
{
    // Both true gives one combined flush; both false does nothing.
    if (input && output)
        ioctl(FFd, TCFLSH, TCIOFLUSH);
    else if (input)
        ioctl(FFd, TCFLSH, TCIFLUSH);
    else if (output)
        ioctl(FFd, TCFLSH, TCOFLUSH);
}

// Passed straight through, so a non-blocking read with no data gives -1 and EAGAIN.
ssize_t TSerialDevice::Read(void* buffer, std::size_t count) { return ::read(FFd, buffer, count); }

ssize_t TSerialDevice::Write(const void* buffer, std::size_t count) { return ::write(FFd, buffer, count); }

bool PrepareModemWaitInterrupt()
{
    // Decided once per process; every later call returns the same result without touching the
    // handler again.
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(ModemWaitSignal(), nullptr, &current) != 0)
            return;
        // SIG_IGN is refused as well as any foreign handler, because an ignored signal would never
        // interrupt the ioctl; our own handler is accepted.
        if (current.sa_handler != SIG_DFL && current.sa_handler != IgnoreSignal)
            return;
        struct sigaction action {};
        action.sa_handler = IgnoreSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked ioctl must return EINTR
        usable = sigaction(ModemWaitSignal(), &action, nullptr) == 0;
    });
    return usable;
}

void InterruptModemWait(std::thread& thread)
{
    // Does nothing for a thread that is not joinable.
    if (thread.joinable())
        pthread_kill(thread.native_handle(), ModemWaitSignal());
}

}  // namespace zentaro
