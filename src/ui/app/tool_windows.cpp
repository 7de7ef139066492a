#include "ui/app/tool_windows.h"

#include <QWidget>

namespace zentaro {

namespace {

TDDockForm* Make(QWidget* parent, const char* caption, const char* registryName)
{
    auto* form = new TDDockForm(QString::fromUtf8(caption), QString::fromLatin1(registryName), parent);
    auto* content = new QWidget(form);
    content->setObjectName(QString::fromLatin1(registryName) + QStringLiteral("Content"));
    form->setWidget(content);
    return form;
}

}  // namespace

TToolWindows TToolWindows::Create(QWidget* parent)
{
    TToolWindows w;
    w.CardParameters = Make(parent, "Parametry karty", "CardParametersForm");
    w.SignalHistory = Make(parent, "Průběhy signálů", "SignalHistoryForm");
    w.GraphicModel = Make(parent, "Grafický model", "GraphicModelForm");
    w.EventOptions = Make(parent, "Nastavení událostí", "ErrorCodeOptions");
    w.EventList = Make(parent, "Události", "EventListForm");
    w.Analyse = Make(parent, "Přehledy", "AnalyseForm");
    w.FloorInfo = Make(parent, "Statistiky stanic", "FloorInfoForm");
    w.RideHistory = Make(parent, "Historie jízd", "RideHistoryForm");
    w.SignalOptions = Make(parent, "Nastavení signálů", "SignalOptionsForm");
    w.CommTest = Make(parent, "Sledování komunikace", "CommTestForm");
    w.GroupControlFrameList = Make(parent, "Rámce skupinového řízení", "GroupControlFrameListForm");
    w.Debug = Make(parent, "Ladící okno", "DebugForm");
    for (TDDockForm* form : w.All())
        form->hide();
    return w;
}

}  // namespace zentaro
