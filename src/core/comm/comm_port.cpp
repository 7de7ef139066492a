#include "core/comm/comm_port.h"

#include "core/comm/network_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zentaro {

namespace {

void Wake(int eventFd)
{
    if (eventFd < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can go wrong here.
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

void DrainWake(int eventFd)
{
    std::uint64_t value;
    [[maybe_unused]] const ssize_t n = ::read(eventFd, &value, sizeof value);
}

// Sleeps until eventFd is signalled or timeoutMs passes (-1: no limit).
void WaitWake(int eventFd, int timeoutMs)
{
    pollfd fd{eventFd, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN) != 0)
        DrainWake(eventFd);
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::uint32_t ClampBufferSize(std::uint32_t value)
{
    return std::clamp<std::uint32_t>(value, 1, TCustomCommPort::MaxBufferSize);
}

constexpr std::uint32_t ModemLineEvents = EventCTS | EventDSR | EventRLSD | EventRing;
constexpr std::uint32_t InputFaultEvents = EventBreak | EventError;
// Where the driver cannot wait for a line change, the lines are read this often.
constexpr int ModemPollMs = 10;
// How often close repeats its wake-up of a status worker blocked in the driver.
constexpr auto CloseWaitStep = std::chrono::milliseconds(10);

}  // namespace

TCustomCommPort::TCustomCommPort(TMainThreadDispatcher& dispatcher) : FDispatcher(dispatcher) {}

TCustomCommPort::~TCustomCommPort()
{
    try {
        DoClose();
    } catch (...) {
        // A handler failure during the last close has nobody left to tell.
    }
}

std::string TCustomCommPort::DevicePath() const
{
    if (!FPortName.empty())
        return FPortName;
    return "/dev/ttyS" + std::to_string(FComNumber - 1);
}

void TCustomCommPort::SetBaudRate(TBaudRate value)
{
    FBaudRate = value;
    ApplyLineSettings();
}

void TCustomCommPort::SetBaud(std::uint32_t value)
{
    for (int i = 0; i < BaudRateCount; ++i)
        if (BaudRateSpeeds[i] == value) {
            SetBaudRate(static_cast<TBaudRate>(i));
            return;
        }
}

void TCustomCommPort::SetFlowControl(TFlowControl value)
{
    FFlowControl = value;
    ApplyLineSettings();
    Wake(FWriteWake);  // a writer held back by CTS may go now
}

void TCustomCommPort::SetParity(TParity value)
{
    FParity = value;
    ApplyLineSettings();
}

void TCustomCommPort::SetStopbits(TStopbits value)
{
    FStopbits = value;
    ApplyLineSettings();
}

void TCustomCommPort::SetDatabits(std::int32_t value)
{
    FDatabits = value;
    ApplyLineSettings();
}

void TCustomCommPort::SetInSize(std::uint32_t value) { FInSize = ClampBufferSize(value); }

void TCustomCommPort::SetOutSize(std::uint32_t value) { FOutSize = ClampBufferSize(value); }

TSerialLineSettings TCustomCommPort::LineSettings() const
{
    TSerialLineSettings s;
    s.Speed = Baud();
    s.DataBits = FDatabits;
    s.Parity = FParity;
    s.Stopbits = FStopbits;
    s.FlowControl = FFlowControl;
    return s;
}

void TCustomCommPort::ApplyLineSettings()
{
    if (FDevice)
        FDevice->ApplySettings(LineSettings());
}

void TCustomCommPort::SetOpen(bool value)
{
    if (value)
        DoOpen();
    else
        DoClose();
}

int TCustomCommPort::ComHandle() const { return FDevice ? FDevice->Handle() : -1; }

void TCustomCommPort::DoOpen()
{
    if (FOpen || FClosing)
        return;
    int error = 0;
    FConnectionProblem.clear();
    auto device = OpenPortDevice(DevicePath(), error);
    if (!device)
        return;
    int wakes[3];
    for (int& fd : wakes)
        fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakes[0] < 0 || wakes[1] < 0 || wakes[2] < 0) {
        for (int& fd : wakes)
            CloseFd(fd);
        return;
    }
    FReadWake = wakes[0];
    FWriteWake = wakes[1];
    FStatusWake = wakes[2];
    FDevice = std::move(device);
    FIBuffSize = FInSize;
    FOBuffSize = FOutSize;
    FIBuffer = std::make_unique<std::uint8_t[]>(FIBuffSize);
    FOBuffer = std::make_unique<std::uint8_t[]>(FOBuffSize);
    FIBuffUsed = 0;
    FOBuffUsed = 0;
    ApplyLineSettings();
    // What the driver kept from before this open arrived while nobody
    // listened; read now, it would all be stamped with the moment of opening.
    FDevice->Purge(true, false);

    FKillThreads = false;
    FWriterAbandon = false;
    FStatusInModemWait = false;
    FHasModemLines = false;
    // From here on close can undo whatever part of the start succeeded.
    FOpen = true;
    try {
        FStatusFinished = false;
        FStatusThread = std::thread([this] { StatusLoop(); });
        FReadFinished = false;
        FReadThread = std::thread([this] { ReaderLoop(); });
        FWriteFinished = false;
        FWriteThread = std::thread([this] { WriterLoop(); });
    } catch (...) {
        DoClose();
        throw;
    }
    FDevice->SetDTR(FDTR);
    FDevice->SetRTS(FRTS);
    if (OnOpen)
        OnOpen(*this, error);
}

void TCustomCommPort::DoClose()
{
    if (!FOpen || FClosing) {
        FKillThreads = true;
        return;
    }
    FClosing = true;
    std::exception_ptr failure;
    // Reports already waiting are delivered first: the bytes they announce
    // were received before the close.
    try {
        FDispatcher.ProcessPendingCalls();
    } catch (...) {
        failure = std::current_exception();
    }
    FKillThreads = true;
    FRing = false;
    FDCD = false;
    FWriterAbandon = true;
    Wake(FWriteWake);
    Wake(FReadWake);
    Wake(FStatusWake);
    // Workers blocked in a call to us give up on it now; the calls they have
    // already queued still run below while we wait, which is what makes
    // closing from anywhere in the main thread safe.
    FDispatcher.WakeWaiters();

    auto running = [](const std::thread& t, const std::atomic<bool>& finished) {
        return t.joinable() && !finished;
    };
    while (running(FReadThread, FReadFinished) || running(FWriteThread, FWriteFinished) ||
           running(FStatusThread, FStatusFinished)) {
        try {
            FDispatcher.WaitAndProcess(CloseWaitStep);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (FStatusInModemWait)
            InterruptModemWait(FStatusThread);
    }
    for (std::thread* t : {&FWriteThread, &FReadThread, &FStatusThread})
        if (t->joinable())
            t->join();

    FConnectionProblem = FDevice->Problem();
    FDevice.reset();
    {
        std::lock_guard lock(FReadSection);
        FIBuffer.reset();
        FIBuffUsed = 0;
    }
    {
        std::lock_guard lock(FWriteSection);
        FOBuffer.reset();
        FOBuffUsed = 0;
    }
    CloseFd(FReadWake);
    CloseFd(FWriteWake);
    CloseFd(FStatusWake);
    FOpen = false;
    FClosing = false;
    if (failure)
        std::rethrow_exception(failure);
}

void TCustomCommPort::SetDTR(bool value)
{
    FDTR = value;
    if (FOpen && FDevice)
        FDevice->SetDTR(value);
    if (FOpen && OnDTRSignal)
        OnDTRSignal(*this);
}

void TCustomCommPort::SetRTS(bool value)
{
    FRTS = value;
    if (FOpen && FDevice)
        FDevice->SetRTS(value);
}

std::uint32_t TCustomCommPort::InBuffFree() const
{
    if (!FOpen)
        return FInSize;
    std::lock_guard lock(FReadSection);
    return FIBuffSize - FIBuffUsed;
}

std::uint32_t TCustomCommPort::OutBuffFree() const
{
    if (!FOpen)
        return FOutSize;
    std::lock_guard lock(FWriteSection);
    return FOBuffSize - FOBuffUsed;
}

std::uint32_t TCustomCommPort::OutQueCount() const { return FDevice ? FDevice->OutQueue() : 0; }

std::uint32_t TCustomCommPort::PutBlock(const void* buffer, std::uint32_t count)
{
    if (buffer == nullptr || count == 0)
        return 0;
    return AppendOutput([buffer, count](std::uint8_t* room, std::uint32_t free) {
        const std::uint32_t taken = std::min(count, free);
        std::memcpy(room, buffer, taken);
        return taken;
    });
}

std::uint32_t TCustomCommPort::PutStream(TStream* stream)
{
    if (stream == nullptr)
        return 0;
    stream->SetPosition(0);
    return AppendOutput([stream](std::uint8_t* room, std::uint32_t free) {
        return static_cast<std::uint32_t>(stream->Read(room, free));
    });
}

std::uint32_t TCustomCommPort::AppendOutput(const std::function<std::uint32_t(std::uint8_t*, std::uint32_t)>& fill)
{
    if (!FOpen)
        return 0;
    std::uint32_t taken;
    std::uint32_t before;
    {
        std::lock_guard lock(FWriteSection);
        if (!FOBuffer)
            return 0;
        before = FOBuffUsed;
        taken = fill(FOBuffer.get() + before, FOBuffSize - before);
        FOBuffUsed = before + taken;
    }
    if (taken > 0) {
        // A writer waiting to report an empty queue must get back to work:
        // the report is stale and the main thread is not pumping right now.
        FWriterAbandon = true;
        if (FWriterInCall)
            FDispatcher.WakeWaiters();
        if (before == 0)
            Wake(FWriteWake);
    }
    return taken;
}

void TCustomCommPort::PutString(const std::string& s)
{
    PutBlock(s.data(), static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), UINT32_MAX)));
}

std::uint32_t TCustomCommPort::GetBlock(void* buffer, std::uint32_t count)
{
    if (!FOpen || buffer == nullptr)
        return 0;
    std::uint32_t taken;
    std::uint32_t left;
    {
        std::lock_guard lock(FReadSection);
        if (!FIBuffer)
            return 0;
        const std::uint32_t used = FIBuffUsed;
        taken = std::min(count, used);
        std::memcpy(buffer, FIBuffer.get(), taken);
        left = used - taken;
        std::memmove(FIBuffer.get(), FIBuffer.get() + taken, left);
        FIBuffUsed = left;
    }
    if (taken > 0) {
        ++FInputTaken;
        // The reader sleeps while the buffer is full, and reports the rest
        // when the application takes part of it.
        if (FReaderWantsRoom.exchange(false) || left > 0)
            Wake(FReadWake);
    }
    return taken;
}

std::uint8_t TCustomCommPort::GetChar()
{
    std::uint8_t ch = 0;
    if (FIBuffUsed > 0)
        GetBlock(&ch, 1);
    return ch;
}

void TCustomCommPort::FlushInBuffer()
{
    if (!FOpen)
        return;
    FDevice->Purge(true, false);
    {
        std::lock_guard lock(FReadSection);
        FIBuffUsed = 0;
    }
    if (FReaderWantsRoom.exchange(false))
        Wake(FReadWake);
}

void TCustomCommPort::FlushOutBuffer()
{
    if (!FOpen)
        return;
    FDevice->Purge(false, true);
    std::lock_guard lock(FWriteSection);
    FOBuffUsed = 0;
}

void TCustomCommPort::SendBreak(std::uint16_t ticks, bool /*yield*/)
{
    if (FOpen)
        FDevice->SetBreak(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(55) * ticks);
    if (FOpen)
        FDevice->SetBreak(false);
}

void TCustomCommPort::SignalDispatch(std::uint32_t events)
{
    if ((events & EventRLSD) != 0 && OnRLSDSignal)
        OnRLSDSignal(*this);
    if ((events & EventBreak) != 0 && OnBreakSignal)
        OnBreakSignal(*this);
    if ((events & EventCTS) != 0 && OnCTSSignal)
        OnCTSSignal(*this);
    if ((events & EventDSR) != 0 && OnDSRSignal)
        OnDSRSignal(*this);
    if ((events & EventError) != 0 && OnErrorSignal)
        OnErrorSignal(*this, 0);
    if ((events & EventRing) != 0 && OnRingSignal)
        OnRingSignal(*this);
    if ((events & EventTxEmpty) != 0 && OnTxEmptySignal)
        OnTxEmptySignal(*this);
}

void TCustomCommPort::PostSignal(std::uint32_t events)
{
    FDispatcher.Call([this, events] { SignalDispatch(events); }, &FKillThreads);
}

void TCustomCommPort::WorkerFinished(std::atomic<bool>& finished)
{
    finished = true;
    FDispatcher.WakeWaiters();
}

void TCustomCommPort::ReaderLoop()
{
    if (!FDevice->Connect(FReadWake, FKillThreads)) {
        if (!FKillThreads)
            FDispatcher.Call([this] { DeviceLost(); }, &FKillThreads);
        WorkerFinished(FReadFinished);
        return;
    }
    // Output waiting for the connection may go now.
    Wake(FWriteWake);
    const int fd = FDevice->Handle();
    std::optional<TLineCounters> counters = FDevice->Counters();
    std::uint64_t takenSeen = FInputTaken;
    bool fresh = false;  // bytes read since the last report
    bool hungUp = false;
    bool lost = false;  // the device itself is gone, not just the wait on it
    while (!FKillThreads) {
        bool room = FIBuffUsed < FIBuffSize;
        if (!room) {
            FReaderWantsRoom = true;
            if (FIBuffUsed < FIBuffSize) {
                FReaderWantsRoom = false;
                room = true;
            }
        }
        const bool report = FIBuffUsed > 0 && (fresh || FInputTaken != takenSeen);
        pollfd fds[2] = {{FReadWake, POLLIN, 0}, {room && !hungUp ? fd : -1, POLLIN, 0}};
        if (poll(fds, 2, report ? 0 : -1) < 0 && errno != EINTR)
            hungUp = true;  // nothing sane left to wait on; only the wake-up counts
        if ((fds[0].revents & POLLIN) != 0)
            DrainWake(FReadWake);
        if (FKillThreads)
            break;
        if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ssize_t n = 0;
            int error = 0;
            {
                std::lock_guard lock(FReadSection);
                const std::uint32_t used = FIBuffUsed;
                if (used < FIBuffSize) {
                    n = FDevice->Read(FIBuffer.get() + used, FIBuffSize - used);
                    error = errno;
                    if (n > 0)
                        FIBuffUsed = used + static_cast<std::uint32_t>(n);
                }
            }
            if (n > 0) {
                fresh = true;
            } else if (n == 0 || (error != EAGAIN && error != EINTR)) {
                // The device went away (unplugged, or the far end of a
                // pseudo-terminal closed: EIO, ENXIO, ENODEV, or an end of
                // file): stop reading, tell the application.
                hungUp = true;
                lost = true;
                PostSignal(EventError);
            }
            if (counters) {
                const auto now = FDevice->Counters();
                const std::uint32_t faults = LineEventBits({}, {}, counters, now) & InputFaultEvents;
                counters = now;
                if (faults != 0)
                    PostSignal(faults);
            }
        }
        const std::uint32_t used = FIBuffUsed;
        if (used > 0 && (fresh || FInputTaken != takenSeen)) {
            takenSeen = FInputTaken;
            fresh = false;
            const auto count = static_cast<std::uint16_t>(used);
            FDispatcher.Call([this, count] { RunTriggerAvail(count); }, &FKillThreads);
        }
        if (lost) {
            // What was read before the loss has been reported above; the
            // close this asks for ends this worker too.
            FDispatcher.Call([this] { DeviceLost(); }, &FKillThreads);
            break;
        }
    }
    WorkerFinished(FReadFinished);
}

void TCustomCommPort::RunTriggerAvail(std::uint16_t count)
{
    if (OnTriggerAvail)
        OnTriggerAvail(*this, count);
}

void TCustomCommPort::DeviceLost()
{
    // The application may have closed the port while the report waited.
    if (!FOpen || FClosing)
        return;
    DoClose();
    if (OnDeviceLost)
        OnDeviceLost(*this);
}

void TCustomCommPort::WriterLoop()
{
    bool hungUp = false;
    bool drained = false;  // everything written; waiting for the driver to send it
    while (!FKillThreads) {
        // -1 until a network port has connected; the reader wakes us then.
        const int fd = FDevice->Handle();
        int timeoutMs = -1;
        pollfd fds[2] = {{FWriteWake, POLLIN, 0}, {-1, POLLOUT, 0}};
        const bool heldByCTS = FFlowControl == fcHardware && FHasModemLines && !FCTS;
        if (FOBuffUsed > 0 && !heldByCTS && !hungUp) {
            ssize_t n = 0;
            int error = 0;
            {
                std::lock_guard lock(FWriteSection);
                const std::uint32_t used = FOBuffUsed;
                if (used > 0 && !FKillThreads) {
                    n = FDevice->Write(FOBuffer.get(), used);
                    error = errno;
                    if (n > 0) {
                        const auto written = static_cast<std::uint32_t>(n);
                        std::memmove(FOBuffer.get(), FOBuffer.get() + written, used - written);
                        FOBuffUsed = used - written;
                    }
                }
            }
            if (n > 0) {
                drained = true;
                continue;
            }
            if (n < 0 && (error == EAGAIN || error == EINTR))
                fds[1].fd = fd;
            else if (n < 0)
                hungUp = true;  // bytes stay in the buffer; the sender sees it full
        } else if (FOBuffUsed == 0 && drained && !hungUp) {
            if (FDevice->OutQueue() == 0) {
                drained = false;
                // New output makes the report stale; PutBlock then releases us.
                FWriterAbandon = false;
                if (FKillThreads)
                    break;
                if (FOBuffUsed == 0) {
                    FWriterInCall = true;
                    FDispatcher.Call([this] { SignalDispatch(EventTxEmpty); }, &FWriterAbandon);
                    FWriterInCall = false;
                }
                continue;
            }
            timeoutMs = 1;  // the driver's queue drains at line speed
        }
        poll(fds, 2, timeoutMs);
        if ((fds[0].revents & POLLIN) != 0)
            DrainWake(FWriteWake);
    }
    WorkerFinished(FWriteFinished);
}

void TCustomCommPort::StatusLoop()
{
    std::optional<TModemLines> lines = FDevice->ModemLines();
    if (lines) {
        FHasModemLines = FDevice->LocalFlowControl();
        FCTS = lines->CTS;
        FDSR = lines->DSR;
        FRing = lines->Ring;
        FDCD = lines->DCD;
        Wake(FWriteWake);
        PostSignal(EventCTS | EventDSR | EventRLSD | EventRing);
        StatusWatchLines(*lines);
    } else {
        // No modem lines (a pseudo-terminal): nothing to watch, nothing to say.
        while (!FKillThreads)
            WaitWake(FStatusWake, -1);
    }
    WorkerFinished(FStatusFinished);
}

void TCustomCommPort::StatusWatchLines(TModemLines lines)
{
    bool canWait = PrepareModemWaitInterrupt();
    std::optional<TLineCounters> counters = FDevice->Counters();
    while (!FKillThreads) {
        if (canWait) {
            FStatusInModemWait = true;
            if (FKillThreads) {
                FStatusInModemWait = false;
                break;
            }
            const auto result = FDevice->WaitModemChange();
            FStatusInModemWait = false;
            if (result == TPortDevice::TModemWait::Unsupported) {
                canWait = false;
                continue;
            }
            if (result == TPortDevice::TModemWait::Failed) {
                // The device is gone; keep quiet until the port is closed.
                while (!FKillThreads)
                    WaitWake(FStatusWake, -1);
                break;
            }
        } else {
            WaitWake(FStatusWake, ModemPollMs);
        }
        if (FKillThreads)
            break;
        const auto now = FDevice->ModemLines();
        if (!now)
            continue;
        const auto nowCounters = FDevice->Counters();
        const std::uint32_t events = LineEventBits(lines, *now, counters, nowCounters) & ModemLineEvents;
        lines = *now;
        counters = nowCounters;
        FCTS = now->CTS;
        FDSR = now->DSR;
        FRing = now->Ring;
        FDCD = now->DCD;
        if (events != 0) {
            Wake(FWriteWake);
            PostSignal(events);
        }
    }
}

}  // namespace zentaro
