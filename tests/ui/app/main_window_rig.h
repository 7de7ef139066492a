/*
 * Builds what main() builds for a test: the dispatcher, the engine constructed on it and the
 * window constructed on both, in that member order. The dispatcher's wake-up posts a queued call
 * on a private QObject, so pending dispatcher calls run later on Qt's event loop instead of inside
 * the caller. The destructor tears things down explicitly: window first, then the engine disabled,
 * the wake-up cleared and the context object freed.
 */
#pragma once

#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/settings/access_code.h"
#include "core/settings/key_value_store.h"
#include "ui/app/main_window.h"

#include <QMetaObject>
#include <QObject>

#include <memory>

namespace zentaro::test {

// What main() builds: dispatcher, engine and window, with port notifications
// woken through the event loop.
template <class TWindow = TMainWindow>
class TMainWindowRig {
public:
    TMainWindowRig(TKeyValueStore& store, const TAccessCodes& codes)
    {
        // Queued calls whose context object has been destroyed are dropped by Qt, so FWakeContext
        // bounds how long posted wake-ups can run.
        Dispatcher.SetWakeUp([this] {
            QMetaObject::invokeMethod(
                FWakeContext.get(), [this] { Dispatcher.ProcessPendingCalls(); }, Qt::QueuedConnection);
        });
        Window = std::make_unique<TWindow>(Engine, store, codes);
    }
    ~TMainWindowRig()
    {
        // The window goes first, then the engine is disabled, and the wake-up is cleared before
        // the context it posts to is freed, so no new call can target a destroyed object.
        Window.reset();
        Engine.SetEnabled(false);
        Dispatcher.SetWakeUp({});
        FWakeContext.reset();
    }
    TMainWindowRig(const TMainWindowRig&) = delete;
    TMainWindowRig& operator=(const TMainWindowRig&) = delete;

    TMainThreadDispatcher Dispatcher;
    TMonitoring Engine{Dispatcher};
    std::unique_ptr<TWindow> Window;

private:
    // Initialised before the constructor body runs, so the wake-up lambda set there already has a
    // live context.
    std::unique_ptr<QObject> FWakeContext = std::make_unique<QObject>();
};

}  // namespace zentaro::test
