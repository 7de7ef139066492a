#pragma once

#include "core/settings/memory_key_value_store.h"
#include "core/settings/registry_ex.h"
#include "ui/app/tool_windows.h"
#include "ui/docking/base_dock_panel.h"
#include "ui/docking/dock_form.h"
#include "ui/docking/dock_manager.h"

#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>

namespace zentaro {

// Failed comparisons of sites print the stored name.
inline void PrintTo(TDockSite site, std::ostream* out) { *out << DockSiteName(site).toStdString(); }

}  // namespace zentaro

namespace zentaro::test {

inline const std::string kRegistryKey = "Software\\Korvel\\Zentaro";

inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// A main window as the program builds it: the frame, the manager and the
// tool windows registered in their order, then the layout loaded from store.
class TDockedWindow {
public:
    explicit TDockedWindow(TKeyValueStore& store, bool debug = true, QSize size = QSize(1024, 700))
        : FRegistry(store)
    {
        Window = std::make_unique<QMainWindow>();
        Window->resize(size);
        Frame = new TDBaseDockPanel(*Window);
        Manager = std::make_unique<TDDockManager>(*Frame);
        Manager->RegistryKey = kRegistryKey;
        for (const TToolWindowInfo& entry : kToolWindows) {
            if (entry.DebugOnly && !debug)
                continue;
            const QString name = QString::fromLatin1(entry.RegistryName);
            auto* form = new TDDockForm(name, name);
            // Content without a minimum size of its own, so the sizes asked for are the sizes given.
            form->setWidget(new QWidget);
            Forms[name] = form;
            Manager->RegisterDockForm(*form, entry.Width, entry.Height, entry.DockSite, entry.Visible);
        }
        Frame->SetDefaultRememberedSizes();
    }

    void Load() { Manager->LoadFromRegistry(FRegistry); }
    void Save() { Manager->SaveToRegistry(FRegistry); }
    void Show()
    {
        Window->show();
        Settle();
    }
    void LoadAndShow()
    {
        Load();
        Show();
    }

    TDDockForm& Form(const char* name) { return *Forms.at(QString::fromLatin1(name)); }
    Qt::DockWidgetArea Area(const char* name) { return Window->dockWidgetArea(&Form(name)); }
    bool InCenter(const char* name) { return Form(name).parentWidget() == &Frame->CenterPanel(); }
    bool Tabbed(const char* a, const char* b)
    {
        return Form(a).parentWidget() == Window.get() &&
               Window->tabifiedDockWidgets(&Form(a)).contains(&Form(b));
    }

    std::unique_ptr<QMainWindow> Window;
    TDBaseDockPanel* Frame = nullptr;  // owned by Window
    std::unique_ptr<TDDockManager> Manager;
    std::map<QString, TDDockForm*> Forms;  // owned by Window

private:
    TRegistryEx FRegistry;
};

}  // namespace zentaro::test
