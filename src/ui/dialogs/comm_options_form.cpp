#include "ui/dialogs/comm_options_form.h"

#include "core/comm/network_port.h"
#include "core/comm/port_diagnosis.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace zentaro {

namespace {

constexpr int FormWidth = 302;
// The historic 266 plus the network port row.
constexpr int FormHeight = 292;

// One device as the list shows it: the node, the by-id names that lead to
// it, and the path the port is given when it is chosen.
struct TPortRow {
    std::string Key;
    std::string Device;
    std::vector<std::string> Links;
    std::string Carry;
};

// Where a path really leads, so that a by-id link and its node compare equal.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : c.string();
}

QString RowText(const TPortRow& row)
{
    QString text = QString::fromStdString(row.Device);
    if (row.Links.empty())
        return text;
    QStringList links;
    for (const std::string& link : row.Links)
        links << QString::fromStdString(link);
    return text + QStringLiteral("  (") + links.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::vector<TPortRow> Rows(const std::vector<TSerialDeviceEntry>& entries, const std::string& current)
{
    std::vector<TPortRow> rows;
    auto rowOf = [&rows](const std::string& key) -> TPortRow* {
        const auto it = std::find_if(rows.begin(), rows.end(), [&key](const TPortRow& r) { return r.Key == key; });
        return it == rows.end() ? nullptr : &*it;
    };
    for (const TSerialDeviceEntry& entry : entries) {
        const std::string key = Canonical(entry.Device);
        TPortRow* row = rowOf(key);
        if (row == nullptr) {
            rows.push_back({key, entry.Device, {}, entry.Device});
            row = &rows.back();
        }
        if (entry.Path != entry.Device)
            row->Links.push_back(std::filesystem::path(entry.Path).filename().string());
    }
    // A network port has its own field.
    if (IsNetworkPortName(current))
        return rows;
    // The port's own device is a candidate even when the listing does not
    // know it (a pseudo-terminal); it keeps the name it was given, by-id or not.
    const std::string currentKey = Canonical(current);
    TPortRow* row = rowOf(currentKey);
    if (row == nullptr) {
        rows.push_back({currentKey, currentKey, {}, current});
        row = &rows.back();
        if (current != currentKey)
            row->Links.push_back(std::filesystem::path(current).filename().string());
    }
    row->Carry = current;
    return rows;
}

QComboBox* AddRow(QGridLayout* grid, QWidget* parent, const QString& label, const char* name,
                  const QStringList& items)
{
    const int row = grid->rowCount();
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(combo);
    grid->addWidget(caption, row, 0);
    grid->addWidget(combo, row, 1);
    return combo;
}

}  // namespace

TCommOptionsForm::TCommOptionsForm(QWidget* parent, TDeviceLister lister)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FLister(std::move(lister))
{
    if (!FLister)
        FLister = [] { return ListSerialDevices(); };
    setObjectName(QStringLiteral("CommOptionsForm"));
    setWindowTitle(QStringLiteral("Nastavení sériové linky"));

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    FComboBox1 = AddRow(grid, this, QStringLiteral("Sériový port:"), "ComboBox1", {});
    // By-id names are long: the list itself stays narrow, its popup does not.
    FComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FComboBox1->setMinimumContentsLength(12);
    const int networkRow = grid->rowCount();
    FEditNetworkPort = new QLineEdit(this);
    FEditNetworkPort->setObjectName(QStringLiteral("EditNetworkPort"));
    FEditNetworkPort->setPlaceholderText(QStringLiteral("rfc2217://počítač:port"));
    FEditNetworkPort->setToolTip(
        QStringLiteral("Port na síti místo sériového portu: rfc2217://POČÍTAČ:PORT (telnet s RFC 2217, např. "
                       "ser2net) nebo tcp://POČÍTAČ:PORT (jen data). Prázdné: sériový port ze seznamu."));
    auto* networkCaption = new QLabel(QStringLiteral("Síťový port:"), this);
    networkCaption->setBuddy(FEditNetworkPort);
    grid->addWidget(networkCaption, networkRow, 0);
    grid->addWidget(FEditNetworkPort, networkRow, 1);
    // The two are alternatives: a device the user picks is what he means,
    // not an address left in the field from before.
    connect(FComboBox1, &QComboBox::activated, FEditNetworkPort, &QLineEdit::clear);

    QStringList speeds;
    for (const std::uint32_t speed : BaudRateSpeeds)
        speeds << QString::number(speed);
    FComboBox2 = AddRow(grid, this, QStringLiteral("Přenosová rychlost:"), "ComboBox2", speeds);
    FComboBox3 = AddRow(grid, this, QStringLiteral("Parita:"), "ComboBox3",
                        {QStringLiteral("Žádná"), QStringLiteral("Lichá"), QStringLiteral("Sudá"),
                         QStringLiteral("Značka"), QStringLiteral("Mezera")});
    FComboBox4 = AddRow(grid, this, QStringLiteral("Datové bity:"), "ComboBox4",
                        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                         QStringLiteral("8")});
    FComboBox5 = AddRow(grid, this, QStringLiteral("Počet stopbitů:"), "ComboBox5",
                        {QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2")});
    FComboBox6 = AddRow(grid, this, QStringLiteral("Řízení toku:"), "ComboBox6",
                        {QStringLiteral("Žádné"), QStringLiteral("Xon/Xoff"), QStringLiteral("Hardwarové")});

    FCheckBoxDTR = new QCheckBox(QStringLiteral("DTR"), this);
    FCheckBoxDTR->setObjectName(QStringLiteral("CheckBoxDTR"));
    FCheckBoxRTS = new QCheckBox(QStringLiteral("RTS"), this);
    FCheckBoxRTS->setObjectName(QStringLiteral("CheckBoxRTS"));
    auto* lines = new QHBoxLayout;
    lines->addWidget(FCheckBoxDTR);
    lines->addWidget(FCheckBoxRTS);
    lines->addStretch();
    // The longest caption gets a row of its own, so that the lists keep
    // their width.
    grid->addWidget(new QLabel(QStringLiteral("Signály HW řízení toku:"), this), grid->rowCount(), 0, 1, 2);
    grid->addLayout(lines, grid->rowCount(), 1);

    FLabelProblem = new QLabel(this);
    FLabelProblem->setObjectName(QStringLiteral("LabelProblem"));
    FLabelProblem->setWordWrap(true);
    FLabelProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the command is meant to be copied
    FLabelProblem->hide();

    FButton1 = new QPushButton(QStringLiteral("Ok"), this);
    FButton1->setObjectName(QStringLiteral("Button1"));
    FButton1->setDefault(true);
    FButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    FButton2->setObjectName(QStringLiteral("Button2"));
    connect(FButton1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(FButton2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FButton1);
    buttons->addWidget(FButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(FLabelProblem);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(FormWidth, FormHeight);
}

int TCommOptionsForm::ShowForm(TCommPort& port)
{
    Load(port);
    return exec();
}

void TCommOptionsForm::Load(TCommPort& port)
{
    FCommPort = &port;
    FStatusText.clear();
    FillPorts(port);
    FEditNetworkPort->setText(IsNetworkPortName(port.DevicePath()) ? QString::fromStdString(port.DevicePath())
                                                                   : QString());

    // Settings read from an old or edited file may lie outside the lists.
    auto select = [](QComboBox* combo, int index) { combo->setCurrentIndex(std::clamp(index, 0, combo->count() - 1)); };
    select(FComboBox2, port.BaudRate());
    select(FComboBox3, port.Parity());
    select(FComboBox4, port.Databits() - 4);
    select(FComboBox5, port.Stopbits());
    select(FComboBox6, port.FlowControl());
    FCheckBoxRTS->setChecked(port.RTS());
    FCheckBoxDTR->setChecked(port.DTR());
}

void TCommOptionsForm::FillPorts(const TCommPort& port)
{
    const std::string current = port.DevicePath();
    const std::string currentKey = Canonical(current);
    FComboBox1->clear();
    int selected = -1;
    std::string currentProblem;
    std::string permissionProblem;
    for (const TPortRow& row : Rows(FLister(), current)) {
        const bool isCurrent = row.Key == currentKey;
        // The port's own open device cannot be opened a second time; it is
        // offered all the same.
        if (!(isCurrent && port.Open())) {
            const TPortDiagnosis problem = DiagnosePort(row.Device);
            if (problem.Kind != TPortProblemKind::None) {
                if (isCurrent && problem.Kind != TPortProblemKind::Missing)
                    currentProblem = problem.Text;
                else if (problem.Kind == TPortProblemKind::NoPermission && permissionProblem.empty())
                    permissionProblem = problem.Text;
                continue;
            }
        }
        const QString text = RowText(row);
        FComboBox1->addItem(text, QString::fromStdString(row.Carry));
        FComboBox1->setItemData(FComboBox1->count() - 1, text, Qt::ToolTipRole);
        if (isCurrent)
            selected = FComboBox1->count() - 1;
    }
    FComboBox1->setCurrentIndex(selected);
    FComboBox1->view()->setMinimumWidth(FComboBox1->view()->sizeHintForColumn(0) + 8);
    // Without the reason a technician sees only that the adapter is missing;
    // permission is the one reason the user can fix alone.
    ShowProblem(!currentProblem.empty() ? currentProblem : permissionProblem);
}

void TCommOptionsForm::ShowProblem(const std::string& text)
{
    FLabelProblem->setText(QString::fromStdString(text));
    FLabelProblem->setVisible(!text.empty());
    // A long reason makes the dialog taller; the width stays.
    layout()->invalidate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(FormWidth)
                                                     : layout()->totalMinimumSize().height();
    setFixedSize(FormWidth, std::max(FormHeight, height));
}

void TCommOptionsForm::Button1Click()
{
    if (FCommPort == nullptr) {
        reject();
        return;
    }
    TCommPort& port = *FCommPort;
    const std::string network = FEditNetworkPort->text().trimmed().toStdString();
    if (!network.empty()) {
        std::string invalid;
        if (!ParseNetworkPort(network, &invalid)) {
            ShowProblem(invalid);
            FEditNetworkPort->setFocus();
            return;
        }
    }
    const int index = FComboBox1->currentIndex();
    const std::string chosen =
        !network.empty() ? network : index >= 0 ? FComboBox1->itemData(index).toString().toStdString() : "";
    // Closed while everything is set, so that it all takes effect together
    // on the next open.
    port.SetOpen(false);
    if (!chosen.empty())
        port.SetPortName(chosen);
    port.SetBaudRate(static_cast<TBaudRate>(FComboBox2->currentIndex()));
    port.SetParity(static_cast<TParity>(FComboBox3->currentIndex()));
    port.SetDatabits(FComboBox4->currentIndex() + 4);
    port.SetStopbits(static_cast<TStopbits>(FComboBox5->currentIndex()));
    port.SetFlowControl(static_cast<TFlowControl>(FComboBox6->currentIndex()));
    port.SetRTS(FCheckBoxRTS->isChecked());
    port.SetDTR(FCheckBoxDTR->isChecked());

    if (chosen.empty()) {
        // No device is made up: the port keeps its name and stays closed.
        FStatusText = FComboBox1->count() == 0
                          ? QStringLiteral("Nebyl nalezen žádný sériový port, který lze otevřít; port zůstává zavřený.")
                          : QStringLiteral("Nebyl vybrán žádný sériový port; port zůstává zavřený.");
    } else {
        port.SetOpen(true);
        FStatusText.clear();
        if (!port.Open()) {
            const std::string problem = PortOpenProblem(port.DevicePath());
            FStatusText = !problem.empty() ? QString::fromStdString(problem)
                                           : QStringLiteral("Sériový port %1 se nepodařilo otevřít.")
                                                 .arg(QString::fromStdString(port.DevicePath()));
        }
    }
    accept();
}

}  // namespace zentaro
