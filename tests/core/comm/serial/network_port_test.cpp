#include "core/comm/comm_port.h"
#include "core/comm/network_port.h"
#include "../../record/record_test_support.h"
#include "pty_pair.h"
#include "ser2net_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>

namespace zentaro {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PtyPair;
using test::PumpUntil;

// --- addresses -------------------------------------------------------------

TEST(NetworkPortName, ParsesWhatAUserTypes)
{
    using K = TNetworkPortAddress::TKind;
    // For invalid rows only the problem text is checked, so Kind, Host and Port there are
    // placeholders.
    struct Case {
        const char* Name;
        bool Valid;
        K Kind;
        const char* Host;
        int Port;
    };
    // Every row counts as a network name, valid or not. Valid rows show that the scheme is
    // case-insensitive, that brackets are stripped from an IPv6 host, and that ports run from 1 to
    // 65535. Invalid rows cover a missing host or port, a port out of range or not a number, user
    // info, a path, a host starting with a dash, an unclosed bracket and a bad IPv6 address.
    const Case cases[] = {
        {"rfc2217://lift-7.example.net:4001", true, K::Rfc2217, "lift-7.example.net", 4001},
        {"RFC2217://10.0.0.5:7000", true, K::Rfc2217, "10.0.0.5", 7000},
        {"tcp://localhost:1", true, K::Raw, "localhost", 1},
        {"tcp://[fe80::1]:65535", true, K::Raw, "fe80::1", 65535},
        {"rfc2217://host", false, K::Rfc2217, "", 0},
        {"rfc2217://:4001", false, K::Rfc2217, "", 0},
        {"rfc2217://host:0", false, K::Rfc2217, "", 0},
        {"rfc2217://host:65536", false, K::Rfc2217, "", 0},
        {"rfc2217://host:40x1", false, K::Rfc2217, "", 0},
        {"rfc2217://user@host:4001", false, K::Rfc2217, "", 0},
        {"rfc2217://host:4001/path", false, K::Rfc2217, "", 0},
        {"rfc2217://-oProxyCommand=x:4001", false, K::Rfc2217, "", 0},
        {"tcp://[fe80::1:4001", false, K::Raw, "", 0},
        {"tcp://[zz::1]:4001", false, K::Raw, "", 0},
    };
    // On success the problem text must stay empty; on failure it must quote the name the user
    // typed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(IsNetworkPortName(c.Name));
        std::string problem;
        const auto a = ParseNetworkPort(c.Name, &problem);
        ASSERT_EQ(a.has_value(), c.Valid) << problem;
        if (c.Valid) {
            EXPECT_EQ(a->Kind, c.Kind);
            EXPECT_EQ(a->Host, c.Host);
            EXPECT_EQ(a->Port, c.Port);
            EXPECT_TRUE(problem.empty());
        } else {
            EXPECT_NE(problem.find(c.Name), std::string::npos) << problem;
        }
    }
    // Device paths, a Windows port name and a scheme with a single slash are not taken for network
    // names.
    for (const char* device : {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI-if00", "COM3", "rfc2217:/host:1"})
        EXPECT_FALSE(IsNetworkPortName(device)) << device;
}

// --- the telnet side, as bytes --------------------------------------------

Bytes Command(std::uint8_t code, Bytes value)
{
    // Frames one COM port command as a telnet subnegotiation: IAC SB, option 44, the code, the
    // value, then IAC SE. The value is not escaped here, so callers pass any 255 already doubled.
    Bytes b{255, 250, 44, code};
    b.insert(b.end(), value.begin(), value.end());
    b.insert(b.end(), {255, 240});
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Start's two flags appear on the wire as DTR on and RTS off. Speed goes as four big-endian bytes:
// 19200 = 0x00004B00.
TEST(Rfc2217Codec, StartOffersTheOptionThenSendsTheLine)
{
    TRfc2217Codec codec;
    TSerialLineSettings s;
    s.Speed = 19200;
    s.DataBits = 7;
    s.Parity = paEven;
    s.Stopbits = sb2_0;
    s.FlowControl = fcHardware;
    codec.Start(s, true, false);
    // Negotiation comes first, then one command per line setting, then the DTR and RTS controls
    // and the remaining commands, in exactly this order.
    const Bytes expected = Join({
        {255, 251, 44, 255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3},
        Command(1, {0, 0, 0x4B, 0x00}),  // 19200, big-endian
        Command(2, {7}),
        Command(3, {3}),   // even
        Command(4, {2}),   // two stop bits
        Command(5, {3}),   // hardware flow control
        Command(5, {8}),   // DTR on
        Command(5, {12}),  // RTS off
        Command(11, {255, 255}),  // modem state mask, its 0xFF doubled
        Command(10, {0x1E}),
    });
    EXPECT_EQ(codec.Output, expected);

    struct Case {
        TParity Parity;
        TStopbits Stop;
        TFlowControl Flow;
        std::uint8_t WireParity, WireStop, WireFlow;
    };
    // Maps parity none/odd/mark/space to 1/2/4/5 (even is 3, above), stop bits 1/1.5/2 to 1/3/2,
    // and flow none/software/hardware to 1/2/3.
    for (const Case& c : {Case{paNone, sb1_0, fcNone, 1, 1, 1}, Case{paOdd, sb1_5, fcSoftware, 2, 3, 2},
                          Case{paMark, sb1_0, fcNone, 4, 1, 1}, Case{paSpace, sb2_0, fcNone, 5, 2, 1}}) {
        codec.Output.clear();
        // SendSettings emits only the five setting commands, with no negotiation and no DTR or
        // RTS. 115200 = 0x0001C200 gives the bytes 0, 1, 0xC2, 0x00.
        codec.SendSettings({115200, 8, c.Parity, c.Stop, c.Flow});
        EXPECT_EQ(codec.Output, Join({Command(1, {0, 1, 0xC2, 0x00}), Command(2, {8}), Command(3, {c.WireParity}),
                                      Command(4, {c.WireStop}), Command(5, {c.WireFlow})}));
    }
}

TEST(Rfc2217Codec, DataSurvivesEscapingAndAnySplit)
{
    TRfc2217Codec sender;
    // i * 7 wraps around mod 256, so the 512 bytes cover every value, 255 included. The extra
    // bytes add runs of 255 and CR, NUL, LF.
    Bytes data(512);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    data.insert(data.end(), {255, 255, 0, 13, 10, 255});
    sender.SendData(data.data(), data.size());
    // Each 255 is doubled on the wire, so the output grows by exactly the number of 255 bytes.
    EXPECT_EQ(sender.Output.size(), data.size() + std::count(data.begin(), data.end(), 255));

    // What the server sends back looks the same, with a notification in the
    // middle; the split between two reads may fall anywhere.
    const Bytes wire = Join({Bytes(sender.Output.begin(), sender.Output.begin() + 100), Command(107, {0x30}),
                             Bytes(sender.Output.begin() + 100, sender.Output.end())});
    // Splits the stream every 37 bytes into two Receive calls on a fresh codec. Each time the
    // unescaped data must match, the notification must set CTS, and nothing must be sent back.
    for (std::size_t cut = 0; cut <= wire.size(); cut += 37) {
        TRfc2217Codec receiver;
        Bytes got;
        receiver.Receive(wire.data(), cut, got);
        receiver.Receive(wire.data() + cut, wire.size() - cut, got);
        EXPECT_EQ(got, data) << "cut at " << cut;
        ASSERT_TRUE(receiver.ModemLines().has_value());
        EXPECT_TRUE(receiver.ModemLines()->CTS);
        EXPECT_TRUE(receiver.Output.empty());
    }
}

TEST(Rfc2217Codec, NotificationsBecomeLinesAndCounters)
{
    TRfc2217Codec codec;
    Bytes data;
    EXPECT_FALSE(codec.ModemLines().has_value());
    // DCD, DSR and CTS on; CTS changed since the last notification.
    const Bytes first = Command(107, {0xB1});
    codec.Receive(first.data(), first.size(), data);
    ASSERT_TRUE(codec.ModemLines().has_value());
    EXPECT_EQ(*codec.ModemLines(), (TModemLines{true, true, false, true}));
    EXPECT_EQ(codec.Counters().CTS, 1);
    EXPECT_EQ(codec.Counters().DSR, 0);
    // Ring went and came back (trailing edge), DSR dropped; a break and a
    // framing error in the input; the speed the server applied.
    const Bytes next = Join({Command(107, {0x96}), Command(106, {0x18}), Command(101, {0, 0, 0x25, 0x80})});
    codec.Receive(next.data(), next.size(), data);
    EXPECT_EQ(*codec.ModemLines(), (TModemLines{true, false, false, true}));
    EXPECT_EQ(codec.Counters().Ring, 1);
    EXPECT_EQ(codec.Counters().DSR, 1);
    EXPECT_EQ(codec.Counters().Break, 1);
    EXPECT_EQ(codec.Counters().Frame, 1);
    EXPECT_EQ(codec.Counters().Parity, 0);
    // Confirmations are keyed by the server's reply code and hold the value bytes; 0x2580 is 9600.
    EXPECT_EQ(codec.Confirmations().at(101), (Bytes{0, 0, 0x25, 0x80}));
    // Notifications never leak into the data output.
    EXPECT_TRUE(data.empty());
}

TEST(Rfc2217Codec, AnswersTheServerOnceAndNeverLoops)
{
    TRfc2217Codec codec;
    // Output is cleared after Start, and the lambda clears it again before each Receive, so each
    // check sees only the answer to those bytes.
    codec.Start({}, false, false);
    codec.Output.clear();
    Bytes data;
    auto receive = [&](Bytes b) {
        codec.Output.clear();
        codec.Receive(b.data(), b.size(), data);
        return codec.Output;
    };
    // What was offered and accepted needs no answer.
    EXPECT_EQ(receive({255, 253, 44, 255, 251, 0, 255, 253, 0}), Bytes{});
    // Echo is not ours to do, nor to ask for: refused, once.
    EXPECT_EQ(receive({255, 253, 1}), (Bytes{255, 252, 1}));
    // A repeated request gets no second refusal. The codec remembers its answer, so two peers
    // cannot keep answering each other.
    EXPECT_EQ(receive({255, 253, 1}), Bytes{});
    // An offer to echo is refused as well, and also only once.
    EXPECT_EQ(receive({255, 251, 1}), (Bytes{255, 254, 1}));
    EXPECT_EQ(receive({255, 251, 1}), Bytes{});
    // Binary withdrawn by the server: acknowledged once.
    EXPECT_EQ(receive({255, 254, 0}), (Bytes{255, 252, 0}));
    EXPECT_EQ(receive({255, 254, 0}), Bytes{});
    // A runaway subnegotiation is dropped, and data after its end is data.
    Bytes junk{255, 250, 44, 107};
    junk.insert(junk.end(), 1000, 0x30);
    junk.insert(junk.end(), {255, 240, 'o', 'k'});
    EXPECT_EQ(receive(junk), Bytes{});
    EXPECT_EQ(data, (Bytes{'o', 'k'}));
}

// --- against ser2net --------------------------------------------------------

// The far end of a port server that itself connects onward with RFC 2217:
// it stands for a serial port with modem lines, which a pseudo-terminal
// lacks. It records the COM port commands it gets and can change its lines.
class TFarSerialSide {
public:
    TFarSerialSide()
    {
        // Binding loopback with port zero lets the kernel choose a free port, which getsockname
        // reads back into Port. Serve then waits for one client on its own thread.
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 1);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &length);
        Port = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TFarSerialSide()
    {
        // FStop ends Serve's 50 ms poll loops; joining before closing means the thread never uses
        // a closed descriptor.
        FStop = true;
        FThread.join();
        ::close(FListen);
        if (FConnection >= 0)
            ::close(FConnection);
    }

    // The value bytes of every command with this code, in arrival order.
    std::vector<Bytes> Commands(std::uint8_t code) const
    {
        // The copy is taken under the lock because Serve appends to FCommands on its own thread.
        std::lock_guard lock(FLock);
        std::vector<Bytes> found;
        for (const auto& [c, value] : FCommands)
            if (c == code)
                found.push_back(value);
        return found;
    }
    bool HasControl(std::uint8_t value) const
    {
        // True if any control command (code 5) carried exactly this one value byte.
        for (const Bytes& v : Commands(5))
            if (v == Bytes{value})
                return true;
        return false;
    }
    void SendModemState(std::uint8_t state)
    {
        // Holding the lock orders this send against Serve publishing FConnection.
        std::lock_guard lock(FLock);
        const Bytes b = Command(107, {state});
        [[maybe_unused]] const ssize_t n = ::send(FConnection, b.data(), b.size(), MSG_NOSIGNAL);
    }
    bool Connected() const
    {
        std::lock_guard lock(FLock);
        return FConnection >= 0;
    }

    std::uint16_t Port = 0;

private:
    // Accepts a single connection, polling every 50 ms so that a stop request is seen, and
    // publishes the descriptor under the lock. It then parses the telnet stream byte by byte with
    // the five-state machine below.
    void Serve()
    {
        int fd = -1;
        while (!FStop && fd < 0) {
            pollfd p{FListen, POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        }
        {
            std::lock_guard lock(FLock);
            FConnection = fd;
        }
        Bytes sub;
        int state = 0;  // 0 data, 1 IAC, 2 verb, 3 sub, 4 sub IAC
        std::uint8_t verb = 0;
        while (!FStop && fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buffer[512];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            std::lock_guard lock(FLock);
            for (ssize_t i = 0; i < n; ++i) {
                const std::uint8_t b = buffer[i];
                if (state == 0) {
                    state = b == 255 ? 1 : 0;
                } else if (state == 1) {
                    // After IAC, SB starts a subnegotiation and 251 to 254 start a verb that waits
                    // for its option byte. Any other byte, a doubled 255 included, returns to
                    // data.
                    state = b == 250 ? 3 : b >= 251 ? 2 : 0;
                    verb = b;
                    sub.clear();
                } else if (state == 2) {
                    // Agrees to everything the client offers or asks.
                    const Bytes answer{255, static_cast<std::uint8_t>(verb == 251 ? 253 : verb == 253 ? 251 : 0),
                                       b};
                    if (answer[1] != 0)
                        [[maybe_unused]] const ssize_t w = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                    state = 0;
                } else if (state == 3) {
                    if (b == 255)
                        state = 4;
                    else
                        sub.push_back(b);
                } else {
                    // An IAC inside a subnegotiation means one of three things. SE ends it, and
                    // only COM port option commands that have a code byte are recorded. A second
                    // IAC is a literal 255 that stays in the value. Any other byte abandons the
                    // subnegotiation.
                    if (b == 240 && sub.size() >= 2 && sub[0] == 44)
                        FCommands.emplace_back(sub[1], Bytes(sub.begin() + 2, sub.end()));
                    if (b == 255)
                        sub.push_back(255);
                    state = b == 255 ? 3 : 0;
                }
            }
        }
    }

    int FListen = -1;
    // Read by other threads only under FLock; it stays -1 until a client is accepted.
    int FConnection = -1;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::vector<std::pair<std::uint8_t, Bytes>> FCommands;
    std::thread FThread;
};

class NetworkPortTest : public ::testing::Test {
protected:
    // Both connections run at 9600 8N1: the first over RFC 2217 to Pty, the second raw to RawPty.
    // Each availability report drains GetBlock in 4096-byte chunks until it returns zero.
    NetworkPortTest()
        : Server(Dir.Path().string(), {{true, "serialdev," + Pty.Path + ",9600n81,local"},
                                       {false, "serialdev," + RawPty.Path + ",9600n81,local"}})
    {
        Port.OnTriggerAvail = [this](TCustomCommPort&, std::uint16_t) {
            std::uint8_t buffer[4096];
            std::uint32_t n;
            while ((n = Port.GetBlock(buffer, sizeof buffer)) > 0)
                Received.insert(Received.end(), buffer, buffer + n);
        };
        // Counts device losses; the tests expect exactly zero, one or two.
        Port.OnDeviceLost = [this](TCustomCommPort&) { ++Lost; };
    }

    bool Pump(const std::function<bool()>& done) { return PumpUntil(Dispatcher, done); }

    bool OpenAt(const std::string& address)
    {
        Port.SetPortName(address);
        Port.SetOpen(true);
        // Open can return before the connection exists, so this pumps until the port is either
        // connected or has closed itself, and succeeds only if it is connected.
        return Port.Open() && Pump([this] { return Port.Connected() || !Port.Open(); }) && Port.Connected();
    }

    // The line settings ser2net has given a pseudo-terminal.
    static termios Line(const PtyPair& pty)
    {
        // Reads the attributes on the slave side, where the server applied its line settings.
        termios t{};
        tcgetattr(pty.Slave, &t);
        return t;
    }

    // Dir, Pty and RawPty are declared before Server because its constructor uses their paths.
    test::TempDir Dir;
    // One terminal for each of the server's two connections.
    PtyPair Pty;
    PtyPair RawPty;
    test::TSer2net Server;
    TMainThreadDispatcher Dispatcher;
    TCommPort Port{Dispatcher};
    Bytes Received;
    int Lost = 0;
};

TEST_F(NetworkPortTest, EveryByteCrossesBothWaysInBothModes)
{
    // All 256 byte values plus 255 runs and CR, NUL, LF: the bytes that telnet and terminals treat
    // specially. The pattern has them on both ends of 3000 patterned bytes.
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);
    all.insert(all.end(), {255, 255, 255, 13, 0, 10});
    const Bytes pattern = Join({all, test::Pattern(3000, 9), all});
    for (std::size_t i = 0; i < Server.Connections.size(); ++i) {
        SCOPED_TRACE(Server.Address(i));
        const PtyPair& card = i == 0 ? Pty : RawPty;
        Received.clear();
        ASSERT_TRUE(OpenAt(Server.Address(i))) << Port.ConnectionProblem() << Server.Log();
        // Discards anything the terminal held before this connection.
        card.ReadAvailable();
        card.Write(pattern);
        EXPECT_TRUE(Pump([&] { return Received.size() >= pattern.size(); }));
        EXPECT_EQ(Received, pattern);

        // PutBlock must accept the whole pattern at once; the loop then collects it at the
        // terminal until it is complete.
        EXPECT_EQ(Port.PutBlock(pattern.data(), static_cast<std::uint32_t>(pattern.size())), pattern.size());
        Bytes atCard;
        EXPECT_TRUE(Pump([&] {
            const Bytes more = card.ReadAvailable();
            atCard.insert(atCard.end(), more.begin(), more.end());
            return atCard.size() >= pattern.size();
        }));
        EXPECT_EQ(atCard, pattern);
        // Closing before the next pass frees the port for the other connection.
        Port.SetOpen(false);
    }
    EXPECT_EQ(Lost, 0);
}

// A pseudo-terminal keeps the speed and the stop bits; its driver forces
// eight data bits without parity whatever it is told, so those two are
// checked as the server confirms them.
TEST_F(NetworkPortTest, LineSettingsReachTheTerminalOnlyThroughRfc2217)
{
    // Checks only the output speed and CSTOPB, the two settings a pseudo-terminal keeps.
    auto is = [](const PtyPair& pty, speed_t speed, bool twoStops) {
        const termios t = Line(pty);
        return cfgetospeed(&t) == speed && ((t.c_cflag & CSTOPB) != 0) == twoStops;
    };
    Port.SetBaud(19200);
    Port.SetStopbits(sb2_0);
    ASSERT_TRUE(OpenAt(Server.Address(0))) << Port.ConnectionProblem();
    EXPECT_TRUE(Pump([&] { return is(Pty, B19200, true); }));
    // Changed while open: at once.
    Port.SetBaud(57600);
    Port.SetStopbits(sb1_0);
    EXPECT_TRUE(Pump([&] { return is(Pty, B57600, false); }));
    Port.SetOpen(false);

    // Raw TCP has no way to say it: the server's own 9600 8N1 stays.
    Port.SetBaud(115200);
    Port.SetStopbits(sb2_0);
    ASSERT_TRUE(OpenAt(Server.Address(1))) << Port.ConnectionProblem();
    // A byte must arrive before the check, so the raw connection is fully up when the terminal is
    // inspected.
    RawPty.Write(Bytes{'x'});
    EXPECT_TRUE(Pump([&] { return !Received.empty(); }));
    EXPECT_TRUE(is(RawPty, B9600, false));

    // The whole line as the server applied it.
    TNetworkDevice device(*ParseNetworkPort(Server.Address(0)));
    device.ApplySettings({19200, 7, paEven, sb2_0, fcNone});
    const int wake = eventfd(0, EFD_CLOEXEC);
    const std::atomic<bool> stop{false};
    Port.SetOpen(false);
    ASSERT_TRUE(device.Connect(wake, stop)) << device.Problem();
    ::close(wake);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads for up to 10 s, polling the handle for 100 ms at a time, until all five settings are
    // confirmed.
    while (device.Confirmations().size() < 5 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{device.Handle(), POLLIN, 0};
        poll(&p, 1, 100);
        std::uint8_t buffer[256];
        device.Read(buffer, sizeof buffer);
    }
    const auto confirmed = device.Confirmations();
    // Reply codes 101 to 104 confirm the speed 19200, 7 data bits, even parity and two stop bits.
    EXPECT_EQ(confirmed.at(101), (Bytes{0, 0, 0x4B, 0x00}));
    EXPECT_EQ(confirmed.at(102), Bytes{7});
    EXPECT_EQ(confirmed.at(103), Bytes{3});
    EXPECT_EQ(confirmed.at(104), Bytes{2});
    EXPECT_TRUE(is(Pty, B19200, true));
}

TEST_F(NetworkPortTest, DtrRtsAndModemLinesCrossTheServer)
{
    TFarSerialSide far;
    const std::filesystem::path folder = Dir.Path() / "relay";
    std::filesystem::create_directories(folder);
    // The relay's one RFC 2217 connection forwards onward to far, so far records what the port
    // sends.
    test::TSer2net relay(folder.string(), {{true, "telnet(rfc2217),tcp,127.0.0.1," + std::to_string(far.Port)}});
    Port.SetDTR(true);
    int ctsSignals = 0;
    Port.OnCTSSignal = [&ctsSignals](TCustomCommPort&) { ++ctsSignals; };
    ASSERT_TRUE(OpenAt(relay.Address(0))) << Port.ConnectionProblem() << relay.Log();
    // DTR was set before the open, so it must reach far without any later call.
    ASSERT_TRUE(Pump([&] { return far.HasControl(8); })) << "DTR set before the open";
    Port.SetRTS(true);
    // Each change of RTS or DTR must arrive as its own control value: 11, 9, then 12.
    EXPECT_TRUE(Pump([&] { return far.HasControl(11); }));
    Port.SetDTR(false);
    EXPECT_TRUE(Pump([&] { return far.HasControl(9); }));
    Port.SetRTS(false);
    EXPECT_TRUE(Pump([&] { return far.HasControl(12); }));

    // CTS and DSR come up at the serial side, then CTS drops.
    far.SendModemState(0x30 | 0x01 | 0x02);
    EXPECT_TRUE(Pump([&] { return Port.CTS() && Port.DSR(); }));
    far.SendModemState(0x20 | 0x01);
    EXPECT_TRUE(Pump([&] { return !Port.CTS() && Port.DSR(); }));
    // Each CTS change raised OnCTSSignal at least once.
    EXPECT_GE(ctsSignals, 2);
}

TEST_F(NetworkPortTest, AConnectionThatFailsOrEndsIsADeviceLoss)
{
    // Nobody listens there: the open itself returns at once.
    Port.SetPortName("rfc2217://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()));
    const auto before = std::chrono::steady_clock::now();
    Port.SetOpen(true);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(Pump([this] { return Lost == 1; }));
    EXPECT_FALSE(Port.Open());
    // The problem text must contain the port's refused-connection message.
    EXPECT_NE(Port.ConnectionProblem().find("nelze navázat"), std::string::npos) << Port.ConnectionProblem();

    ASSERT_TRUE(OpenAt(Server.Address(0))) << Port.ConnectionProblem();
    // A successful open clears the earlier problem.
    EXPECT_TRUE(Port.ConnectionProblem().empty());
    // Killing the server ends the live connection, which counts as a second loss and sets a
    // problem again.
    Server.Stop(SIGKILL);
    EXPECT_TRUE(Pump([this] { return Lost == 2; }));
    EXPECT_FALSE(Port.Open());
    EXPECT_FALSE(Port.ConnectionProblem().empty());

    // An address that is not one never gets as far as a device.
    Port.SetPortName("rfc2217://no port");
    // An unparsable name leaves the port closed at once, without any device.
    Port.SetOpen(true);
    EXPECT_FALSE(Port.Open());
}

}  // namespace
}  // namespace zentaro
