#pragma once

// ser2net, the serial port server, as the real peer of the network ports:
// started with a configuration of its own and stopped again. No test
// framework here, so that the benchmarks run it too; ser2net_peer.h is the
// tests' side.

#include "../../base/process_test_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zentaro::test {

inline std::string FindProgram(const std::string& name)
{
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // A user's PATH often lacks the sbin folders where servers live.
    path += ":/usr/sbin:/sbin:/usr/local/sbin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// A loopback TCP port nobody listens on right now.
inline std::uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// One ser2net with the given connections, each an accepter on a loopback
// port (telnet with RFC 2217 or raw TCP) bridged to a connector (a serial
// device, or another RFC 2217 server). Its configuration and log live in
// folder.
class TSer2netServer {
public:
    struct TConnection {
        bool Rfc2217 = true;
        std::string Connector;  // e.g. "serialdev,/dev/pts/3,9600n81,local"
        std::uint16_t Port = 0;  // chosen by the constructor
    };

    TSer2netServer(const std::string& folder, std::vector<TConnection> connections)
        : Connections(std::move(connections)), FConfig(folder + "/ser2net.yaml"), FLog(folder + "/ser2net.log")
    {
        FProgram = FindProgram("ser2net");
        std::ofstream config(FConfig);
        int n = 0;
        for (TConnection& c : Connections) {
            c.Port = FreeLoopbackPort();
            config << "connection: &c" << n++ << "\n"
                   << "  accepter: " << (c.Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1," << c.Port
                   << "\n"
                   << "  connector: " << c.Connector << "\n"
                   << "  options:\n"
                   << "    kickolduser: true\n"
                   << "    mdns: false\n";
        }
    }
    ~TSer2netServer() { Stop(SIGTERM); }
    TSer2netServer(const TSer2netServer&) = delete;
    TSer2netServer& operator=(const TSer2netServer&) = delete;

    // Starts the server and waits until every accepter listens; false with
    // Problem saying why.
    bool Start()
    {
        Problem.clear();
        if (FProgram.empty()) {
            Problem = "ser2net is not installed (scripts/install-deps installs it)";
            return false;
        }
        if (FPid > 0)
            return true;
        FPid = SpawnProcess({FProgram, "-n", "-c", FConfig}, nullptr, FLog, FLog, true);
        if (FPid <= 0) {
            Problem = "ser2net did not start";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (const TConnection& c : Connections)
            while (!Listens(c.Port)) {
                if (std::chrono::steady_clock::now() > deadline || ::waitpid(FPid, nullptr, WNOHANG) == FPid) {
                    Problem = "ser2net does not listen on " + std::to_string(c.Port) + "; its log: " + Log();
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        return true;
    }

    void Stop(int signal)
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, signal);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    std::string Address(std::size_t i) const
    {
        return std::string(Connections[i].Rfc2217 ? "rfc2217://" : "tcp://") + "127.0.0.1:" +
               std::to_string(Connections[i].Port);
    }

    std::string Log() const
    {
        std::ifstream in(FLog);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<TConnection> Connections;
    std::string Problem;

private:
    // Whether the port is bound, without connecting to it: a connection
    // would make the server open its device.
    static bool Listens(std::uint16_t port)
    {
        std::ifstream tcp("/proc/net/tcp");
        char hex[8];
        std::snprintf(hex, sizeof hex, ":%04X", port);
        std::string line;
        while (std::getline(tcp, line))
            // local_address field, state 0A (listen)
            if (line.find(std::string("0100007F") + hex + " 00000000:0000 0A") != std::string::npos)
                return true;
        return false;
    }

    std::string FProgram;
    std::string FConfig;
    std::string FLog;
    pid_t FPid = -1;
};

}  // namespace zentaro::test
