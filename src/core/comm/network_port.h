#pragma once

#include "core/comm/port_device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zentaro {

// A serial port behind a server on the network: rfc2217://HOST:PORT speaks
// telnet with the COM port option (line settings, DTR/RTS, modem lines),
// tcp://HOST:PORT carries the bytes alone with the server's line settings.
struct TNetworkPortAddress {
    enum class TKind { Rfc2217, Raw };
    TKind Kind = TKind::Rfc2217;
    std::string Host;  // a name or an address; IPv6 without its brackets
    std::uint16_t Port = 0;
    bool operator==(const TNetworkPortAddress&) const = default;
};

// Whether name is meant as a network port (it has one of the two schemes);
// such a name is never a device path.
bool IsNetworkPortName(const std::string& name);

// The address in name, or nothing with problem set to one Czech sentence.
std::optional<TNetworkPortAddress> ParseNetworkPort(const std::string& name, std::string* problem = nullptr);

// The client side of telnet with the COM port option, as bytes: what goes
// out is queued into Output, what comes in is split into data and commands.
// Thread: the caller's; the device guards it.
class TRfc2217Codec {
public:
    // Telnet bytes and the COM port option's command codes (client to
    // server; the server answers each with code + 100).
    enum : std::uint8_t {
        IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
        OptBinary = 0, OptSuppressGoAhead = 3, OptComPort = 44,
        SetBaudrate = 1, SetDatasize = 2, SetParity = 3, SetStopsize = 4, SetControl = 5,
        NotifyLinestate = 6, NotifyModemstate = 7, SetLinestateMask = 10, SetModemstateMask = 11,
        PurgeData = 12, ServerOffset = 100,
    };

    std::vector<std::uint8_t> Output;

    // The options the client offers and asks for, then the settings.
    void Start(const TSerialLineSettings& settings, bool dtr, bool rts);
    void SendSettings(const TSerialLineSettings& settings);
    void SendDTR(bool on);
    void SendRTS(bool on);
    void SendBreak(bool on);
    void SendPurge(bool input, bool output);
    // Data with every 0xFF doubled.
    void SendData(const std::uint8_t* data, std::size_t size);

    // Decodes received bytes: data goes to data (never more than size),
    // answers to the server's requests go to Output.
    void Receive(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& data);

    // From the server's notifications; nothing until the first one.
    std::optional<TModemLines> ModemLines() const { return FModemLines; }
    const TLineCounters& Counters() const { return FCounters; }
    // The value the server last confirmed for each command code (101 for
    // the speed, 102 the data size, ...): what it applied at its port.
    const std::map<std::uint8_t, std::vector<std::uint8_t>>& Confirmations() const { return FConfirmations; }

private:
    void SendCommand(std::uint8_t command, const std::vector<std::uint8_t>& value);
    void SendOption(std::uint8_t verb, std::uint8_t option);
    void Negotiate(std::uint8_t verb, std::uint8_t option);
    void Subnegotiation();

    enum class TState { Data, Iac, Verb, Sub, SubIac };
    TState FState = TState::Data;
    std::uint8_t FVerb = 0;
    std::vector<std::uint8_t> FSub;
    // What this side has said of each option (WILL, DO), so that answers
    // never start a loop.
    bool FWill[256] = {};
    bool FDo[256] = {};
    bool FRefusedWill[256] = {};
    bool FRefusedDo[256] = {};
    std::optional<TModemLines> FModemLines;
    TLineCounters FCounters;
    std::map<std::uint8_t, std::vector<std::uint8_t>> FConfirmations;
};

// One connection to a serial port server. Creating it never blocks: the
// name is resolved and the connection made by Connect, in the port's reader.
// Line settings and DTR/RTS set before the connection are sent when it is
// made. A dead peer is found by TCP keepalive within a minute.
class TNetworkDevice final : public TPortDevice {
public:
    explicit TNetworkDevice(TNetworkPortAddress address);
    ~TNetworkDevice() override;

    int Handle() const override { return FFd.load(); }

    bool ApplySettings(const TSerialLineSettings& settings) override;
    bool SetDTR(bool on) override;
    bool SetRTS(bool on) override;
    bool SetBreak(bool on) override;

    std::optional<TModemLines> ModemLines() const override;
    std::optional<TLineCounters> Counters() const override;
    bool LocalFlowControl() const override { return false; }

    std::uint32_t InQueue() const override;
    std::uint32_t OutQueue() const override;
    void Purge(bool input, bool output) override;

    ssize_t Read(void* buffer, std::size_t count) override;
    ssize_t Write(const void* buffer, std::size_t count) override;

    bool Connect(int wakeFd, const std::atomic<bool>& stop) override;
    bool Connected() const override { return FConnected.load(); }
    std::string Problem() const override;
    std::map<std::uint8_t, std::vector<std::uint8_t>> Confirmations() const;

    // How long one attempt may take, resolving the name included.
    static constexpr int ConnectTimeoutMs = 5000;

private:
    bool Rfc2217() const { return FAddress.Kind == TNetworkPortAddress::TKind::Rfc2217; }
    // Sends what the codec queued, as much as the socket takes now; the
    // send lock must be held. False when the connection failed.
    bool FlushLocked();
    void Fail(const std::string& problem);
    // DTR or RTS: kept for the next connection, sent now when connected.
    bool SetLine(bool& line, bool on, void (TRfc2217Codec::*send)(bool));

    const TNetworkPortAddress FAddress;
    std::atomic<int> FFd{-1};
    std::atomic<bool> FConnected{false};

    mutable std::mutex FLock;
    // Its Output holds what the socket has not taken yet, in raw mode too.
    TRfc2217Codec FCodec;
    std::vector<std::uint8_t> FDecoded;
    TSerialLineSettings FSettings;
    bool FDTR = false;
    bool FRTS = false;
    std::string FProblem;
};

// The device for a port name: a network port or a local device path.
// Nothing when it cannot be opened; error then holds errno (EINVAL for a
// network name that is not a valid address).
std::unique_ptr<TPortDevice> OpenPortDevice(const std::string& name, int& error);

}  // namespace zentaro
