#pragma once

// ser2net as the tests' peer: it must be installed (scripts/install-deps
// does), and a test that needs it fails without it.

#include "ser2net_server.h"

#include <gtest/gtest.h>

namespace zentaro::test {

// Started at once; a start that fails fails the test.
class TSer2net : public TSer2netServer {
public:
    TSer2net(const std::string& folder, std::vector<TConnection> connections)
        : TSer2netServer(folder, std::move(connections))
    {
        Start();
    }

    bool Start()
    {
        const bool started = TSer2netServer::Start();
        if (!started)
            ADD_FAILURE() << Problem;
        return started;
    }
};

}  // namespace zentaro::test
