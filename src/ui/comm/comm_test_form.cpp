/*
 * A window that records the serial adapter's raw traffic and the receiver's frames, and lets the
 * user send bytes. SetRecording installs callbacks on both pins; each callback appends a block to
 * RawData or FrameData with Clock()'s time. A timer then calls SyncRowCount, so the shared model
 * picks up new records at a steady pace. The tab chooses which list the model shows and the radio
 * buttons choose its display type. SendData parses the edit field, passes the bytes to the
 * adapter's pin and reports how many the port took.
 */
#include "ui/comm/comm_test_form.h"

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "ui/comm/comm_data_model.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace zentaro {

namespace {


void Store(TDataRecordList& list, TDateTime time, TMemoryStreamEx& stream, TDataDiretion direction)
{
    // The stream is rewound first; Insert takes its whole memory, Size() bytes from the start,
    // whatever position it had.
    stream.SetPosition(0);
    list.Insert(time, direction, stream.Memory(), stream.Size());
}

}  // namespace

TCommTestForm::TCommTestForm(TCommSerialPort& adapter, TCommMonitoringFrame& receiver, QWidget* parent)
    : QWidget(parent), FAdapter(adapter), FReceiver(receiver)
{
    setObjectName(QStringLiteral("TCommTestForm"));
    setWindowTitle(QStringLiteral("Sledování komunikace"));

    FTabControl1 = new QTabBar(this);
    FTabControl1->setObjectName(QStringLiteral("TabControl1"));
    FTabControl1->setExpanding(false);
    FTabControl1->setDrawBase(false);
    FTabControl1->addTab(QStringLiteral("Data"));
    FTabControl1->addTab(QStringLiteral("Rámce"));
    FTabControl1->setCurrentIndex(TabData);

    FModel = new TCommDataModel(this);
    // The model starts on RawData, matching the Data tab chosen above.
    FModel->SetList(&RawData);
    FListView1 = CreateCommListView(this, FModel, {110, 40, 1000});

    // The lambda stores the new button in the given member and returns it, so creating a button
    // and adding it to the group take one expression.
    const auto radio = [this](QRadioButton*& button, const char* name, const QString& caption) {
        button = new QRadioButton(caption, this);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    // Button ids are the TDataDisplayType values, which SetDataDisplayType relies on as well.
    auto* formats = new QButtonGroup(this);
    formats->addButton(radio(FRadioButton1, "RadioButton1", QStringLiteral("Hex")),
                       static_cast<int>(TDataDisplayType::dtHex));
    formats->addButton(radio(FRadioButtonDec, "RadioButtonDec", QStringLiteral("Dec")),
                       static_cast<int>(TDataDisplayType::dtDec));
    formats->addButton(radio(FRadioButtonASCII, "RadioButtonASCII", QStringLiteral("ASCII")),
                       static_cast<int>(TDataDisplayType::dtASCII));
    formats->addButton(radio(FRadioButton4, "RadioButton4", QStringLiteral("Bin")),
                       static_cast<int>(TDataDisplayType::dtBin));
    FRadioButton1->setChecked(true);
    // idToggled also fires for the button turned off; only the button turned on sets the type.
    connect(formats, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            FModel->SetDisplayType(static_cast<TDataDisplayType>(id));
    });

    FEdit1 = new QLineEdit(this);
    FEdit1->setObjectName(QStringLiteral("Edit1"));
    FEdit1->setFont(CommListFont());
    FEdit1->setPlaceholderText(QStringLiteral("FF 01 5A"));
    connect(FEdit1, &QLineEdit::returnPressed, this, &TCommTestForm::SendData);

    FButtonSend = new QPushButton(QStringLiteral("Odeslat data"), this);
    FButtonSend->setObjectName(QStringLiteral("ButtonSend"));
    connect(FButtonSend, &QPushButton::clicked, this, &TCommTestForm::SendData);

    FButtonClear = new QPushButton(QStringLiteral("Vyprázdnit"), this);
    FButtonClear->setObjectName(QStringLiteral("ButtonClear"));
    connect(FButtonClear, &QPushButton::clicked, this, &TCommTestForm::ClearData);

    FCheckBoxActive = new QCheckBox(QStringLiteral("Záznam aktivní"), this);
    FCheckBoxActive->setObjectName(QStringLiteral("CheckBoxActive"));
    connect(FCheckBoxActive, &QCheckBox::toggled, this, &TCommTestForm::SetRecording);

    FLabelSendResult = new QLabel(this);
    FLabelSendResult->setObjectName(QStringLiteral("LabelSendResult"));
    FLabelSendResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    FTimer1->setInterval(RefreshIntervalMs);
    // The timer runs only while recording; SetRecording starts and stops it.
    connect(FTimer1, &QTimer::timeout, this, &TCommTestForm::SyncRowCount);

    connect(FTabControl1, &QTabBar::currentChanged, this, &TCommTestForm::TabControl1Change);

    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(FTabControl1);
    list->addWidget(FListView1, 1);

    auto* formatRow = new QHBoxLayout;
    for (QRadioButton* button : {FRadioButton1, FRadioButtonDec, FRadioButtonASCII, FRadioButton4})
        formatRow->addWidget(button);
    formatRow->addStretch(1);
    formatRow->addWidget(FCheckBoxActive);
    formatRow->addSpacing(8);
    formatRow->addWidget(FButtonClear);

    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(FEdit1, 3);
    sendRow->addWidget(FButtonSend);
    sendRow->addWidget(FLabelSendResult, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(list, 1);
    layout->addLayout(formatRow);
    layout->addLayout(sendRow);
}

TCommTestForm::~TCommTestForm()
{
    FTimer1->stop();
    // The callbacks capture this, so they are removed before the form goes, but only if
    // SetRecording installed them.
    if (FRecording) {
        FAdapter.Pin.OnLogData = nullptr;
        FReceiver.PinFrame.OnLogData = nullptr;
    }
}

TDataDisplayType TCommTestForm::DataDisplayType() const { return FModel->DisplayType(); }

void TCommTestForm::SetDataDisplayType(TDataDisplayType type)
{
    QRadioButton* buttons[] = {FRadioButton1, FRadioButtonDec, FRadioButtonASCII, FRadioButton4};
    // The array follows the enum order dtHex, dtDec, dtASCII, dtBin; checking a button reaches the
    // model through idToggled.
    buttons[static_cast<int>(type)]->setChecked(true);
}

void TCommTestForm::LogRawData(TMemoryStreamEx& stream, TDataDiretion direction)
{
    Store(RawData, Clock(), stream, direction);
}

void TCommTestForm::LogFrameData(TMemoryStreamEx& stream, TDataDiretion direction)
{
    Store(FrameData, Clock(), stream, direction);
}

void TCommTestForm::SetRecording(bool on)
{
    // Repeating the current state does nothing, so callbacks are not reinstalled and the list is
    // not synced again.
    if (on == FRecording)
        return;
    FRecording = on;
    if (on) {
        // Each block is stamped with Clock() in the callback, not when the timer lists it.
        FAdapter.Pin.OnLogData = [this](TMemoryStreamEx& stream, TDataDiretion direction) {
            LogRawData(stream, direction);
        };
        FReceiver.PinFrame.OnLogData = [this](TMemoryStreamEx& stream, TDataDiretion direction) {
            LogFrameData(stream, direction);
        };
        FTimer1->start();
    } else {
        FAdapter.Pin.OnLogData = nullptr;
        FReceiver.PinFrame.OnLogData = nullptr;
        FTimer1->stop();
        // What came since the last tick is listed too.
        SyncRowCount();
    }
}

const TDataRecordList& TCommTestForm::SelectedList() const
{
    return FTabControl1->currentIndex() == TabFrames ? FrameData : RawData;
}

// Repaints the rows without changing the row count.
void TCommTestForm::ListView1Refresh() { FListView1->viewport()->update(); }

void TCommTestForm::SyncRowCount()
{
    // The first row in view, kept there when the user scrolled away from the top.
    const int top = FListView1->rowAt(0);
    const std::size_t added = FModel->SyncRowCount();
    // At the top, the new rows come into view; otherwise the same record stays first: with top 5
    // and 3 rows added, row 8 is scrolled to the top.
    if (added > 0 && top > 0) {
        // The view lays out the inserted rows now, so scrollTo can reach the shifted row.
        FListView1->doItemsLayout();
        FListView1->scrollTo(FModel->index(top + static_cast<int>(added), 0), QAbstractItemView::PositionAtTop);
    }
}

void TCommTestForm::TabControl1Change(int /*index*/)
{
    // SetList resets the rows to the other list's current count.
    FModel->SetList(&SelectedList());
    FLabelSendResult->clear();
}

void TCommTestForm::ShowSendResult(const QString& text, bool refused)
{
    QPalette palette = FLabelSendResult->palette();
    // Refusals show in dark red, other results in the form's own text colour.
    palette.setColor(QPalette::WindowText,
                     refused ? QColor(0xB0, 0x00, 0x00) : this->palette().color(QPalette::WindowText));
    FLabelSendResult->setPalette(palette);
    FLabelSendResult->setText(text);
}

void TCommTestForm::SendData()
{
    // Only raw data is sent; sending from the Frames tab is refused.
    if (FTabControl1->currentIndex() != TabData) {
        ShowSendResult(QStringLiteral("Odesílá se jen na záložce Data, nic nebylo odesláno."), true);
        return;
    }
    if (!FAdapter.Open()) {
        ShowSendResult(QStringLiteral("Port je zavřený, nic nebylo odesláno."), true);
        return;
    }
    const std::vector<std::uint8_t> bytes = ParseSendText(FEdit1->text().toStdString());
    TMemoryStreamEx stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Dropped bytes are counted as the growth of the adapter's counter across Receive: 10 bytes
    // with 3 dropped report 7 of 10.
    const std::int64_t droppedBefore = FAdapter.TxDroppedCount;
    FAdapter.Pin.Receive(stream);
    const std::int64_t dropped = FAdapter.TxDroppedCount - droppedBefore;
    const auto total = static_cast<qint64>(bytes.size());
    if (dropped > 0)
        ShowSendResult(QStringLiteral("Port nepřijal všechna data: odesláno %1 z %2 bajtů.").arg(total - dropped).arg(total),
                       true);
    else
        ShowSendResult(QStringLiteral("Odesláno bajtů: %1").arg(total), false);
}

void TCommTestForm::ClearData()
{
    RawData.Clear();
    FrameData.Clear();
    // Setting the list again resets the rows to the cleared count.
    FModel->SetList(&SelectedList());
}

// The form's default size in pixels.
QSize TCommTestForm::sizeHint() const { return {688, 367}; }

}  // namespace zentaro
