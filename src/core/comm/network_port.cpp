/*
 * Turns network port names into addresses, speaks the client side of telnet with the COM port
 * option, and carries a serial connection over a TCP socket. TNetworkDevice resolves and connects
 * in Connect, with a non-blocking socket, a shared deadline and a wake-up descriptor. After that,
 * Read passes received bytes through TRfc2217Codec, and Write and the line setters queue bytes
 * into the codec's Output, which FlushLocked hands to the socket. FLock guards the codec, the
 * remembered settings and the problem text, while the descriptor and the connected flag are
 * atomics read without it. OpenPortDevice picks this device or a local serial device by name.
 */
#include "core/comm/network_port.h"

#include "core/comm/posix_serial.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zentaro {

namespace {

constexpr std::string_view Rfc2217Scheme = "rfc2217://";
constexpr std::string_view RawScheme = "tcp://";

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                      [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

bool HostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// An IPv6 literal gets brackets so that the port's colon stays apart: Host "fe80::1" with Port
// 2217 gives "[fe80::1]:2217".
std::string HostAndPort(const TNetworkPortAddress& a)
{
    const bool v6 = a.Host.find(':') != std::string::npos;
    return (v6 ? "[" + a.Host + "]" : a.Host) + ":" + std::to_string(a.Port);
}

// A dead peer (cable cut, server box off) is noticed within a minute: 15 s
// idle, then 6 probes 5 s apart; unacknowledged output gives up as soon.
void KeepAlive(int fd)
{
    // 15 s idle plus 6 probes 5 s apart makes 45 s, the same as the user timeout, so a silent peer
    // and stuck output both give up after about the same time.
    const int on = 1, idle = 15, interval = 5, count = 6;
    const unsigned userTimeoutMs = 45000;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
    // Frames are small and a monitor wants them now.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

using TSteady = std::chrono::steady_clock;

int MsLeft(TSteady::time_point deadline)
{
    // Clamped at 0 because a negative timeout would make poll wait forever. A passed deadline
    // therefore gives 0, which wait treats as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TSteady::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

void Drain(int fd)
{
    // Reading an eventfd takes its counter and resets it, so poll stops reporting it readable; a
    // non-blocking empty one just fails, which is ignored.
    std::uint64_t value;
    [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
}

// A name lookup may hang for many seconds on a broken resolver; it runs in
// a thread of its own that nobody waits for, so that closing the port never
// does. The result is shared with it.
struct TLookup {
    int Done = -1;  // eventfd, signalled when the lookup has finished
    std::mutex Lock;
    int Status = 0;
    addrinfo* Result = nullptr;
    // Runs when the last of Connect and the lookup thread lets go, so a lookup that ends after
    // Connect gave up still frees its result and its eventfd.
    ~TLookup()
    {
        if (Result != nullptr)
            freeaddrinfo(Result);
        if (Done >= 0)
            ::close(Done);
    }
};

addrinfo Hints(int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV because the service is always the decimal port, so no service-name lookup is
    // ever made.
    hints.ai_flags = flags | AI_NUMERICSERV;
    return hints;
}

}  // namespace

bool IsNetworkPortName(const std::string& name)
{
    return StartsWith(name, Rfc2217Scheme) || StartsWith(name, RawScheme);
}

std::optional<TNetworkPortAddress> ParseNetworkPort(const std::string& name, std::string* problem)
{
    // Sets problem only when the caller passed one; every refusal returns nothing.
    auto fail = [&](const std::string& why) -> std::optional<TNetworkPortAddress> {
        if (problem != nullptr)
            *problem = "Neplatná adresa síťového portu „" + name + "“: " + why +
                       " (očekává se rfc2217://POČÍTAČ:PORT nebo tcp://POČÍTAČ:PORT)";
        return std::nullopt;
    };
    TNetworkPortAddress a;
    std::string rest;
    if (StartsWith(name, Rfc2217Scheme)) {
        a.Kind = TNetworkPortAddress::TKind::Rfc2217;
        rest = name.substr(Rfc2217Scheme.size());
    } else if (StartsWith(name, RawScheme)) {
        a.Kind = TNetworkPortAddress::TKind::Raw;
        rest = name.substr(RawScheme.size());
    } else {
        return fail("neznámý typ");
    }
    std::string portText;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return fail("adresa IPv6 patří do hranatých závorek a za ní port");
        a.Host = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
        if (a.Host.empty() || !std::all_of(a.Host.begin(), a.Host.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return fail("neplatná adresa IPv6");
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos)
            return fail("chybí port");
        a.Host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (a.Host.empty())
            return fail("chybí počítač");
        if (!std::all_of(a.Host.begin(), a.Host.end(), HostNameChar) || a.Host.front() == '-')
            return fail("neplatný název počítače");
    }
    // At most five digits keeps stoi within range; "99999" passes here and is refused by the range
    // check, and so is "0".
    if (portText.empty() || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail("port musí být číslo 1 až 65535");
    const int port = std::stoi(portText);
    if (port < 1 || port > 65535)
        return fail("port musí být číslo 1 až 65535");
    a.Port = static_cast<std::uint16_t>(port);
    return a;
}

// --- TRfc2217Codec ---------------------------------------------------------

void TRfc2217Codec::SendOption(std::uint8_t verb, std::uint8_t option)
{
    Output.insert(Output.end(), {IAC, verb, option});
}

void TRfc2217Codec::SendCommand(std::uint8_t command, const std::vector<std::uint8_t>& value)
{
    // Frames a command as IAC SB 44 command, the value, IAC SE. Each FF inside the value is
    // doubled so that the server never takes it for the end.
    Output.insert(Output.end(), {IAC, SB, OptComPort, command});
    for (std::uint8_t b : value) {
        Output.push_back(b);
        if (b == IAC)
            Output.push_back(IAC);
    }
    Output.insert(Output.end(), {IAC, SE});
}

void TRfc2217Codec::Start(const TSerialLineSettings& settings, bool dtr, bool rts)
{
    // The flags are set before the requests go out, so that when the server agrees with DO or
    // WILL, Negotiate finds them already on and answers nothing.
    FWill[OptComPort] = FWill[OptBinary] = FWill[OptSuppressGoAhead] = true;
    FDo[OptBinary] = FDo[OptSuppressGoAhead] = true;
    SendOption(WILL, OptComPort);
    SendOption(WILL, OptBinary);
    SendOption(DO, OptBinary);
    SendOption(WILL, OptSuppressGoAhead);
    SendOption(DO, OptSuppressGoAhead);
    SendSettings(settings);
    SendDTR(dtr);
    SendRTS(rts);
    // Every modem line, and the input faults a local driver would count.
    SendCommand(SetModemstateMask, {0xFF});
    // 0x1E covers the bits 0x02, 0x04, 0x08 and 0x10 that Subnegotiation counts as overrun,
    // parity, frame and break.
    SendCommand(SetLinestateMask, {0x1E});
}

void TRfc2217Codec::SendSettings(const TSerialLineSettings& s)
{
    // The speed goes big-endian in four bytes: 9600 is 0x2580 and is sent as 00 00 25 80.
    SendCommand(SetBaudrate, {static_cast<std::uint8_t>(s.Speed >> 24), static_cast<std::uint8_t>(s.Speed >> 16),
                              static_cast<std::uint8_t>(s.Speed >> 8), static_cast<std::uint8_t>(s.Speed)});
    SendCommand(SetDatasize, {static_cast<std::uint8_t>(std::clamp(s.DataBits, 5, 8))});
    // None, odd, even, mark, space are 1..5 on the wire, in our order.
    SendCommand(SetParity, {static_cast<std::uint8_t>(1 + s.Parity)});
    // Stop bits: 2 for two, 3 for one and a half, otherwise 1; flow control below is 2 for
    // software, 3 for hardware, otherwise 1.
    const std::uint8_t stop = s.Stopbits == sb2_0 ? 2 : s.Stopbits == sb1_5 ? 3 : 1;
    SendCommand(SetStopsize, {stop});
    const std::uint8_t flow = s.FlowControl == fcSoftware ? 2 : s.FlowControl == fcHardware ? 3 : 1;
    SendCommand(SetControl, {flow});
}

// DTR, RTS and break share SetControl with the flow setting, each as its own pair of values: 8/9,
// 11/12 and 5/6 for on/off.
void TRfc2217Codec::SendDTR(bool on) { SendCommand(SetControl, {static_cast<std::uint8_t>(on ? 8 : 9)}); }

void TRfc2217Codec::SendRTS(bool on) { SendCommand(SetControl, {static_cast<std::uint8_t>(on ? 11 : 12)}); }

void TRfc2217Codec::SendBreak(bool on) { SendCommand(SetControl, {static_cast<std::uint8_t>(on ? 5 : 6)}); }

void TRfc2217Codec::SendPurge(bool input, bool output)
{
    // 3 purges both directions, 1 input only, 2 output only; when neither is asked for, nothing is
    // sent.
    if (input || output)
        SendCommand(PurgeData, {static_cast<std::uint8_t>(input && output ? 3 : input ? 1 : 2)});
}

void TRfc2217Codec::SendData(const std::uint8_t* data, std::size_t size)
{
    Output.reserve(Output.size() + size);
    for (std::size_t i = 0; i < size; ++i) {
        Output.push_back(data[i]);
        if (data[i] == IAC)
            Output.push_back(IAC);
    }
}

void TRfc2217Codec::Negotiate(std::uint8_t verb, std::uint8_t option)
{
    // One side of an option at a time: the server asks this side to do it
    // (DO), or says it will do it itself (WILL). Each request is agreed to
    // once, refused once; a withdrawal is acknowledged once.
    auto request = [&](bool wanted, bool (&on)[256], bool (&refused)[256], std::uint8_t yes, std::uint8_t no) {
        if (wanted && !on[option]) {
            on[option] = true;
            SendOption(yes, option);
        } else if (!wanted && !refused[option]) {
            refused[option] = true;
            SendOption(no, option);
        }
    };
    auto withdraw = [&](bool (&on)[256], std::uint8_t no) {
        if (on[option]) {
            on[option] = false;
            SendOption(no, option);
        }
    };
    // Anything outside these sets is refused once: a DO for option 1 gets WONT 1, and a repeated
    // DO 1 gets no answer because FRefusedWill[1] is then set.
    const bool weOffer = option == OptComPort || option == OptBinary || option == OptSuppressGoAhead;
    const bool weAccept = option == OptBinary || option == OptSuppressGoAhead;
    switch (verb) {
    case DO: request(weOffer, FWill, FRefusedWill, WILL, WONT); break;
    case WILL: request(weAccept, FDo, FRefusedDo, DO, DONT); break;
    // A withdrawal is answered only when the option was on; a WONT for binary after it was agreed
    // clears FDo and sends DONT once.
    case DONT: withdraw(FWill, WONT); break;
    case WONT: withdraw(FDo, DONT); break;
    default: break;
    }
}

void TRfc2217Codec::Subnegotiation()
{
    // FSub holds the option, the server's code and the value, with doubled FF already undone;
    // anything shorter, or for another option, is dropped.
    if (FSub.size() < 3 || FSub[0] != OptComPort)
        return;
    const std::uint8_t code = FSub[1];
    const std::uint8_t value = FSub[2];
    // The server's codes are the client's plus 100, so 107 is the modem state and 106 the line
    // state.
    if (code == NotifyModemstate + ServerOffset) {
        TModemLines lines;
        lines.CTS = (value & 0x10) != 0;
        lines.DSR = (value & 0x20) != 0;
        lines.Ring = (value & 0x40) != 0;
        lines.DCD = (value & 0x80) != 0;
        // The delta bits count a line that went and came back between two
        // notifications, as a driver's interrupt counters do.
        FCounters.CTS += (value & 0x01) != 0;
        FCounters.DSR += (value & 0x02) != 0;
        FCounters.Ring += (value & 0x04) != 0;
        FCounters.DCD += (value & 0x08) != 0;
        // The line states are replaced as a whole, while the counters only ever grow.
        FModemLines = lines;
    } else if (code == NotifyLinestate + ServerOffset) {
        FCounters.Overrun += (value & 0x02) != 0;
        FCounters.Parity += (value & 0x04) != 0;
        FCounters.Frame += (value & 0x08) != 0;
        FCounters.Break += (value & 0x10) != 0;
    } else if (code > ServerOffset && code <= PurgeData + ServerOffset) {
        // Every other reply from 101 to 112 is kept under its code, value bytes only; a speed
        // reply 101 keeps its four bytes.
        FConfirmations[code].assign(FSub.begin() + 2, FSub.end());
    }
}

void TRfc2217Codec::Receive(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& data)
{
    // A subnegotiation longer than any the option defines is junk; its
    // end is still looked for, its content is not kept.
    constexpr std::size_t MaxSub = 64;
    // FState and FSub outlive each call, so a sequence split across two reads still decodes: one
    // chunk ending in FF and the next starting with FF give one FF data byte.
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        switch (FState) {
        case TState::Data:
            if (b == IAC)
                FState = TState::Iac;
            else
                data.push_back(b);
            break;
        case TState::Iac:
            if (b == IAC) {
                data.push_back(IAC);
                FState = TState::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                FVerb = b;
                FState = TState::Verb;
            } else if (b == SB) {
                FSub.clear();
                FState = TState::Sub;
            } else {
                FState = TState::Data;  // NOP, go-ahead and the like
            }
            break;
        case TState::Verb:
            // This byte is the option the stored verb applies to.
            Negotiate(FVerb, b);
            FState = TState::Data;
            break;
        case TState::Sub:
            if (b == IAC)
                FState = TState::SubIac;
            else if (FSub.size() < MaxSub)
                FSub.push_back(b);
            break;
        case TState::SubIac:
            if (b == IAC) {
                if (FSub.size() < MaxSub)
                    FSub.push_back(IAC);
                FState = TState::Sub;
            } else {
                // Any byte other than SE after an IAC inside a subnegotiation drops it unprocessed
                // and returns to data.
                if (b == SE)
                    Subnegotiation();
                FState = TState::Data;
            }
            break;
        }
    }
}

// --- TNetworkDevice --------------------------------------------------------

TNetworkDevice::TNetworkDevice(TNetworkPortAddress address) : FAddress(std::move(address)) {}

TNetworkDevice::~TNetworkDevice()
{
    // exchange makes sure the descriptor is closed once and that Handle reports -1 from then on.
    const int fd = FFd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

std::string TNetworkDevice::Problem() const
{
    std::lock_guard lock(FLock);
    return FProblem;
}

std::map<std::uint8_t, std::vector<std::uint8_t>> TNetworkDevice::Confirmations() const
{
    std::lock_guard lock(FLock);
    return FCodec.Confirmations();
}

void TNetworkDevice::Fail(const std::string& problem)
{
    std::lock_guard lock(FLock);
    // Only the first problem is kept, so a later read error after a failure does not hide the
    // cause.
    if (FProblem.empty())
        FProblem = problem;
}

bool TNetworkDevice::Connect(int wakeFd, const std::atomic<bool>& stop)
{
    // One deadline covers the name lookup and every connect attempt together.
    const auto deadline = TSteady::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    const std::string where = HostAndPort(FAddress);
    const std::string service = std::to_string(FAddress.Port);

    // Waits for fd (events) or the wake-up; false on stop or at the deadline.
    auto wait = [&](int fd, short events) {
        while (!stop) {
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
            const int left = MsLeft(deadline);
            if (left == 0)
                return false;
            if (poll(fds, 2, left) < 0 && errno != EINTR)
                return false;
            if ((fds[0].revents & POLLIN) != 0)
                Drain(wakeFd);  // the reader's other wake-ups wait until it reads
            if (fds[1].revents != 0)
                return true;
        }
        return false;
    };

    std::shared_ptr<TLookup> lookup = std::make_shared<TLookup>();
    const addrinfo numeric = Hints(AI_NUMERICHOST);
    // AI_NUMERICHOST resolves an address literal at once without asking a resolver; only names
    // fall through to the thread below.
    lookup->Status = getaddrinfo(FAddress.Host.c_str(), service.c_str(), &numeric, &lookup->Result);
    if (lookup->Status != 0) {
        // Result is cleared so that the destructor never frees what a failed call left.
        lookup->Result = nullptr;
        lookup->Done = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (lookup->Done < 0) {
            Fail("Spojení s " + where + " nelze navázat: " + std::strerror(errno));
            return false;
        }
        try {
        // The thread holds its own share of lookup and copies of host and service, so it depends
        // on nothing in this device, which may be gone before it ends.
        std::thread([lookup, host = FAddress.Host, service] {
            const addrinfo hints = Hints(AI_ADDRCONFIG);
            addrinfo* result = nullptr;
            const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
            {
                std::lock_guard lock(lookup->Lock);
                lookup->Result = status == 0 ? result : nullptr;
                lookup->Status = status;
            }
            const std::uint64_t one = 1;
            // Written after the lock is released; this wakes the wait below.
            [[maybe_unused]] const ssize_t n = ::write(lookup->Done, &one, sizeof one);
        }).detach();
        } catch (const std::system_error& e) {
            Fail("Spojení s " + where + " nelze navázat: " + e.what());
            return false;
        }
        // On timeout or stop, the thread is left running; its result is freed through TLookup
        // whenever it ends.
        if (!wait(lookup->Done, POLLIN)) {
            if (!stop)
                Fail("Síťový port " + where + ": název počítače se nepodařilo najít do " +
                     std::to_string(ConnectTimeoutMs / 1000) + " s");
            return false;
        }
        Drain(lookup->Done);
        std::lock_guard lock(lookup->Lock);
        if (lookup->Status != 0) {
            Fail("Síťový port " + where + ": počítač nelze najít (" + gai_strerror(lookup->Status) + ")");
            return false;
        }
    }

    std::string lastError = "žádná adresa";
    // The addresses are tried in order until one connects, checking stop between attempts.
    for (const addrinfo* ai = lookup->Result; ai != nullptr && !stop; ai = ai->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS and its wait can be bounded by the deadline
        // and cut short by the wake-up.
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                if (!wait(fd, POLLOUT)) {
                    ::close(fd);
                    if (stop)
                        return false;
                    lastError = "server neodpověděl do " + std::to_string(ConnectTimeoutMs / 1000) + " s";
                    // A timeout ends the whole loop, since the shared deadline has no time left
                    // for the remaining addresses.
                    break;
                }
                socklen_t length = sizeof error;
                // SO_ERROR tells the outcome of the finished connect: 0 on success, otherwise its
                // errno.
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            lastError = std::strerror(error);
            ::close(fd);
            continue;
        }
        KeepAlive(fd);
        std::lock_guard lock(FLock);
        // Start queues the option requests along with the settings, DTR and RTS stored before the
        // connection, and the flush below sends them.
        FFd = fd;
        if (Rfc2217())
            FCodec.Start(FSettings, FDTR, FRTS);
        if (!FlushLocked()) {
            lastError = std::strerror(errno);
            break;
        }
        FConnected = true;
        return true;
    }
    if (!stop)
        Fail("Spojení s " + where + " nelze navázat: " + lastError);
    return false;
}

bool TNetworkDevice::FlushLocked()
{
    const int fd = FFd;
    std::vector<std::uint8_t>& out = FCodec.Output;
    std::size_t sent = 0;
    bool ok = true;
    while (sent < out.size()) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a signal; MSG_DONTWAIT stops
        // at a full socket.
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A full socket is not a failure: with 100 bytes queued and 60 taken before EAGAIN, 40
            // stay queued and true is returned.
            ok = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
    }
    // errno is saved across the erase so that callers can still report why sending failed.
    const int error = errno;
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sent));
    errno = error;
    return ok;
}

bool TNetworkDevice::ApplySettings(const TSerialLineSettings& settings)
{
    std::lock_guard lock(FLock);
    // Always kept for the next connection and always reported as applied; only a connected RFC
    // 2217 port sends it now, and a raw port keeps the server's settings.
    FSettings = settings;
    if (FConnected && Rfc2217()) {
        FCodec.SendSettings(settings);
        FlushLocked();
    }
    return true;
}

bool TNetworkDevice::SetLine(bool& line, bool on, void (TRfc2217Codec::*send)(bool))
{
    std::lock_guard lock(FLock);
    line = on;
    if (FConnected && Rfc2217()) {
        (FCodec.*send)(on);
        FlushLocked();
    }
    // Reports whether this kind of port can carry the line at all, not whether it was sent now.
    return Rfc2217();
}

bool TNetworkDevice::SetDTR(bool on) { return SetLine(FDTR, on, &TRfc2217Codec::SendDTR); }

bool TNetworkDevice::SetRTS(bool on) { return SetLine(FRTS, on, &TRfc2217Codec::SendRTS); }

bool TNetworkDevice::SetBreak(bool on)
{
    std::lock_guard lock(FLock);
    if (!FConnected || !Rfc2217())
        return false;
    FCodec.SendBreak(on);
    return FlushLocked();
}

std::optional<TModemLines> TNetworkDevice::ModemLines() const
{
    // A raw port has no modem lines; an RFC 2217 port reports all lines off until the server's
    // first notification.
    if (!Rfc2217())
        return std::nullopt;
    std::lock_guard lock(FLock);
    // Lines are there from the start; the server's first notification fills them in.
    return FCodec.ModemLines().value_or(TModemLines{});
}

std::optional<TLineCounters> TNetworkDevice::Counters() const
{
    if (!Rfc2217())
        return std::nullopt;
    std::lock_guard lock(FLock);
    return FCodec.Counters();
}

std::uint32_t TNetworkDevice::InQueue() const
{
    int n = 0;
    const int fd = FFd;
    // Counts the bytes waiting in the socket, telnet commands and doubled FF included, so in RFC
    // 2217 mode it can exceed what Read returns.
    return fd >= 0 && ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::uint32_t TNetworkDevice::OutQueue() const
{
    std::lock_guard lock(FLock);
    // Bytes the socket has not taken yet, after escaping, so in RFC 2217 mode this can be more
    // than the caller wrote.
    return static_cast<std::uint32_t>(FCodec.Output.size());
}

void TNetworkDevice::Purge(bool input, bool output)
{
    std::lock_guard lock(FLock);
    if (FConnected && Rfc2217()) {
        FCodec.SendPurge(input, output);
        FlushLocked();
    }
}

ssize_t TNetworkDevice::Read(void* buffer, std::size_t count)
{
    const int fd = FFd;
    // No socket, or nothing asked for, looks like an empty non-blocking read.
    if (fd < 0 || count == 0) {
        errno = EAGAIN;
        return -1;
    }
    // Decoding never makes more data than came in, so what is read fits.
    std::uint8_t raw[4096];
    // In RFC 2217 mode at most 4096 bytes are read, and never more than count, so the decoded data
    // always fits in buffer.
    const std::size_t want = Rfc2217() ? std::min(count, sizeof raw) : count;
    const ssize_t n = ::recv(fd, Rfc2217() ? raw : buffer, want, MSG_DONTWAIT);
    const int error = errno;
    // A zero-length read means the server closed the connection; 0 tells the caller so.
    if (n == 0) {
        FConnected = false;
        Fail("Spojení s " + HostAndPort(FAddress) + " ukončil server");
        return 0;
    }
    if (n < 0) {
        // EAGAIN, EWOULDBLOCK and EINTR only mean nothing is there yet, so they leave the
        // connection up.
        if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
            FConnected = false;
            Fail("Spojení s " + HostAndPort(FAddress) + " bylo přerušeno: " + std::strerror(error));
        }
        errno = error;
        return -1;
    }
    if (!Rfc2217())
        return n;
    std::lock_guard lock(FLock);
    FDecoded.clear();
    FCodec.Receive(raw, static_cast<std::size_t>(n), FDecoded);
    FlushLocked();  // answers to the server's negotiation
    // A chunk holding only telnet commands yields no data and is reported as EAGAIN, so the reader
    // simply waits again.
    if (FDecoded.empty()) {
        errno = EAGAIN;
        return -1;
    }
    std::memcpy(buffer, FDecoded.data(), FDecoded.size());
    return static_cast<ssize_t>(FDecoded.size());
}

ssize_t TNetworkDevice::Write(const void* buffer, std::size_t count)
{
    std::lock_guard lock(FLock);
    if (!FConnected) {
        errno = EAGAIN;
        return -1;
    }
    // Nothing new is taken while earlier bytes wait: the writer then polls
    // for room, as with a full driver queue.
    if (!FlushLocked())
        return -1;
    if (!FCodec.Output.empty()) {
        errno = EAGAIN;
        return -1;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The caller's count is returned even when escaping made more bytes; whatever the socket does
    // not take now stays in Output for the next flush.
    if (Rfc2217())
        FCodec.SendData(bytes, count);
    else
        FCodec.Output.insert(FCodec.Output.end(), bytes, bytes + count);
    if (!FlushLocked())
        return -1;
    return static_cast<ssize_t>(count);
}

std::unique_ptr<TPortDevice> OpenPortDevice(const std::string& name, int& error)
{
    error = 0;
    // A network name gives a device that is not yet connected; Connect does the rest. A name that
    // does not parse sets EINVAL.
    if (IsNetworkPortName(name)) {
        auto address = ParseNetworkPort(name);
        if (!address) {
            error = EINVAL;
            return nullptr;
        }
        return std::make_unique<TNetworkDevice>(std::move(*address));
    }
    return TSerialDevice::Open(name, error);
}

}  // namespace zentaro
