#pragma once

// Helpers shared by the widget tests.
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace zentaro::test {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

// Waits for a condition while the event loop runs; generous, and it ends as
// soon as the condition holds.
inline bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the event loop run for a while, as a user waiting would.
inline void RunEventsFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Names parameterised cases after their Name field.
struct TCaseName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& param) const
    {
        return param.param.Name;
    }
};

}  // namespace zentaro::test
