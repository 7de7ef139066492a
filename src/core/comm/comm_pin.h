#pragma once

#include "core/comm/memory_stream_ex.h"

#include <functional>

namespace zentaro {

// The name is spelled so throughout the program.
enum TDataDiretion { ddReceive = 0, ddSend = 1 };

using TOnStreamEvent = std::function<void(TMemoryStreamEx& stream)>;
using TOnLogDataEvent = std::function<void(TMemoryStreamEx& stream, TDataDiretion direction)>;

// Connectable endpoint: what one pin sends, its partner receives, synchronously.
// Blocks are passed by reference; a consumer that keeps data copies it.
// Handler exceptions propagate to the sender.
// Thread: the main thread (all pin traffic runs there).
class TCommPin {
public:
    TCommPin() = default;
    ~TCommPin() { Disconnect(); }
    TCommPin(const TCommPin&) = delete;
    TCommPin& operator=(const TCommPin&) = delete;

    void Connect(TCommPin& pin);
    void Disconnect();
    void Send(TMemoryStreamEx& stream);
    void Receive(TMemoryStreamEx& stream);

    TCommPin* RemotePin() const { return FRemotePin; }
    bool Connected() const { return FRemotePin != nullptr; }

    TOnLogDataEvent OnLogData;
    TOnStreamEvent OnReceive;

private:
    TCommPin* FRemotePin = nullptr;
};

}  // namespace zentaro
