/*
 * Builds the settings dialog with two tabs: general recording options, and a sortable table of the
 * confirmation definitions. ShowForm loads a TGeneralOptions into the widgets and runs the dialog.
 * Only when "Uložit" is pressed does it copy Values back into the caller's struct. The table, by
 * contrast, edits the shared TConfirmMessageList in place through the sort helper's callbacks. The
 * helper gets its rows from Source and orders them with CompareConfirmMessages, which reads the
 * helper's current column and direction. RadioButtonClick keeps the spin boxes of the record modes
 * not chosen disabled.
 */
#include "ui/dialogs/options_form.h"

#include "core/engine/recording_settings.h"

#include "ui/lists/list_view_sort.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zentaro {

namespace {

// The designed window size. FormMinWidth and FormHeight only set a floor under the layout's own
// minimum.
constexpr int FormWidth = 644;
constexpr int FormHeight = 384;
constexpr int FormMinWidth = 383;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

// These indices must follow the order of ConfirmColumns; the text and compare switches depend on
// them.
enum TConfirmColumn { ccEnabled, ccTitle, ccText, ccDefaultAction };

// Called twice, by the sort helper and by the width pass in CreateConfirmPage, so both see the
// same captions and widths.
std::vector<TListColumn> ConfirmColumns()
{
    return {{QStringLiteral("Enable"), 30},
            {QStringLiteral("Title"), 200},
            {QStringLiteral("Message text"), 300},
            {QStringLiteral("Výchozí akce"), 75}};
}

QCheckBox* NewCheckBox(QWidget* parent, const QString& caption, const char* name)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The range comes from the recording setting. QSpinBox clamps setValue to it, so a stored value
// out of range is loaded and saved back as the nearest bound.
QSpinBox* NewSpin(QWidget* parent, const char* name, const TRecordingSetting& setting)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(setting.Minimum, setting.Maximum);
    return spin;
}

QRadioButton* NewRadio(QWidget* parent, const QString& caption, const char* name)
{
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(QString::fromLatin1(name));
    return radio;
}

// A fixed size, so the button rows do not stretch the buttons.
QPushButton* NewButton(QWidget* parent, const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(ButtonWidth, ButtonHeight);
    return button;
}

// "label [spin] sekund" as one row of a grid, from column.
void AddSpinRow(QGridLayout* grid, QWidget* parent, int row, int column, const QString& label, QSpinBox* spin)
{
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(spin);
    grid->addWidget(caption, row, column);
    grid->addWidget(spin, row, column + 1);
    grid->addWidget(new QLabel(QStringLiteral("sekund"), parent), row, column + 2);
}

}  // namespace

// CustomizeWindowHint turns off the default decorations, leaving only the title bar, system menu
// and close button listed here.
TOptionsForm::TOptionsForm(TConfirmMessageList& confirmations, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FConfirmations(confirmations)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Nastavení"));
    // ButtonWorkDirSelectClick goes through this member and does nothing when it is empty, so it
    // can be replaced by any function that returns a folder or an empty string.
    ChooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Vyberte složku"), start);
    };

    FPageControl1 = new QTabWidget(this);
    FPageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages are created without a parent; addTab reparents them into the tab widget.
    FPageControl1->addTab(CreateGeneralPage(), QStringLiteral("Obecné"));
    FPageControl1->addTab(CreateConfirmPage(), QStringLiteral("Potvrzování"));
    FPageControl1->setCurrentIndex(0);

    FButtonCancel = NewButton(this, QStringLiteral("Zrušit"), "ButtonCancel");
    FButtonSave = NewButton(this, QStringLiteral("Uložit"), "ButtonSave");
    FButtonSave->setDefault(true);
    // Cancel rejects and Save accepts; ShowForm copies the values only on Accepted.
    connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FButtonSave, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FButtonCancel);
    buttons->addWidget(FButtonSave);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPageControl1);
    layout->addLayout(buttons);

    resize(FormWidth, FormHeight);
    // expandedTo takes the larger value in each dimension. If the layout needs 420x300, the
    // minimum becomes 420x384.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(FormMinWidth, FormHeight)));
}

TOptionsForm::~TOptionsForm() = default;

QWidget* TOptionsForm::CreateGeneralPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetGeneral"));

    FCheckBox1 = NewCheckBox(page, QStringLiteral("Při startu automaticky otevřít naposledy otevřený záznam"),
                             "CheckBox1");
    FCheckBox3 = NewCheckBox(page, QStringLiteral("Při startu automaticky spustit záznamenávání"), "CheckBox3");
    FCheckBox4 = NewCheckBox(
        page, QStringLiteral("Při ukládání souboru použít automaticky generovaný název (datum+čas)"), "CheckBox4");
    FCheckBox2 = NewCheckBox(page, QStringLiteral("Režim průběžného ukládání záznamu do souboru"), "CheckBox2");

    // A period of 0 means no continuous saving, as the tooltip says.
    FSpinEdit5 = NewSpin(page, "SpinEdit5", ContinuousSavePeriodSetting);
    FSpinEdit5->setToolTip(QStringLiteral("0 sekund: průběžné ukládání neprobíhá"));
    // The period sits beside the switch it belongs to; that keeps the page
    // within the designed height.
    auto* period = new QHBoxLayout;
    period->addWidget(FCheckBox2);
    period->addSpacing(16);
    auto* periodLabel = new QLabel(QStringLiteral("Perioda ukládání:"), page);
    periodLabel->setBuddy(FSpinEdit5);
    period->addWidget(periodLabel);
    period->addWidget(FSpinEdit5);
    period->addWidget(new QLabel(QStringLiteral("sekund"), page));
    period->addStretch();

    auto* group = new QGroupBox(QStringLiteral("Záznam dat"), page);
    group->setObjectName(QStringLiteral("GroupBoxRecord"));
    FRadioButtonRecordAll = NewRadio(group, QStringLiteral("Vše"), "RadioButtonRecordAll");
    FRadioButtonRecordEvent =
        NewRadio(group, QStringLiteral("Pouze okolí chybových událostí"), "RadioButtonRecordEvent");
    FRadioButtonRecordChange = NewRadio(group, QStringLiteral("Pouze okolí změn signálů"), "RadioButtonRecordChange");
    FSpinEdit1 = NewSpin(group, "SpinEdit1", RecordTimeBeforeEventSetting);
    FSpinEdit2 = NewSpin(group, "SpinEdit2", RecordTimeAfterEventSetting);
    FSpinEdit3 = NewSpin(group, "SpinEdit3", RecordTimeAfterChangeSetting);
    FSpinEdit4 = NewSpin(group, "SpinEdit4", RecordTimeBeforeChangeSetting);
    // toggled fires for the radio turning off as well as the one turning on. RadioButtonClick only
    // re-reads the states, so calling it twice gives the same result.
    for (QRadioButton* radio : {FRadioButtonRecordAll, FRadioButtonRecordEvent, FRadioButtonRecordChange})
        connect(radio, &QRadioButton::toggled, this, [this] { RadioButtonClick(); });

    // Columns 0 and 4 are fixed gaps: the indent under each radio, and the space between the
    // "before" and "after" triples. Column 8 takes the spare width so the content stays left. The
    // radios span all 9 columns.
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    grid->setColumnMinimumWidth(0, 12);
    grid->setColumnMinimumWidth(4, 16);
    grid->setColumnStretch(8, 1);
    grid->addWidget(FRadioButtonRecordAll, 0, 0, 1, 9);
    grid->addWidget(FRadioButtonRecordEvent, 1, 0, 1, 9);
    AddSpinRow(grid, group, 2, 1, QStringLiteral("Před událostí:"), FSpinEdit1);
    AddSpinRow(grid, group, 2, 5, QStringLiteral("Po událostí:"), FSpinEdit2);
    grid->addWidget(FRadioButtonRecordChange, 3, 0, 1, 9);
    // FSpinEdit4 holds the time before a change and FSpinEdit3 the time after; Load and Values use
    // the same mapping.
    AddSpinRow(grid, group, 4, 1, QStringLiteral("Před změnou:"), FSpinEdit4);
    AddSpinRow(grid, group, 4, 5, QStringLiteral("Po změně:"), FSpinEdit3);

    FEdit1 = new QLineEdit(page);
    FEdit1->setObjectName(QStringLiteral("Edit1"));
    FButtonWorkDirSelect = NewButton(page, QStringLiteral("Vybrat"), "ButtonWorkDirSelect");
    connect(FButtonWorkDirSelect, &QPushButton::clicked, this, [this] { ButtonWorkDirSelectClick(); });
    auto* folderLabel = new QLabel(QStringLiteral("Složka pro ukládání záznamů:"), page);
    folderLabel->setBuddy(FEdit1);
    auto* folder = new QHBoxLayout;
    folder->addWidget(folderLabel);
    folder->addWidget(FEdit1, 1);
    folder->addWidget(FButtonWorkDirSelect);

    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(4);
    layout->addWidget(FCheckBox1);
    layout->addWidget(FCheckBox3);
    layout->addWidget(FCheckBox4);
    layout->addLayout(period);
    layout->addWidget(group);
    layout->addLayout(folder);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::CreateConfirmPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetConfirm"));
    FListViewConfirmMessage = CreateTableView(page, QStringLiteral("ListViewConfirmMessage"));
    FListViewConfirmMessage->setSelectionMode(QAbstractItemView::SingleSelection);

    // The table starts sorted by title, ascending.
    FConfirmMessageSort = new TListViewSortOf<TConfirmMessage>(ConfirmColumns(), this);
    FConfirmMessageSort->SetColumn(ccTitle);
    FConfirmMessageSort->SetOrder(TSortOrder::soUp);
    // The helper receives the addresses of the list's entries in list order and sorts those
    // addresses, not the entries.
    FConfirmMessageSort->Source = [this](std::vector<const void*>& list) {
        list.reserve(FConfirmations.Count());
        for (std::size_t i = 0; i < FConfirmations.Count(); ++i)
            list.push_back(&FConfirmations[i]);
    };
    // CompareConfirmMessages applies the sort direction itself.
    FConfirmMessageSort->SetCompare(
        [this](const TConfirmMessage& a, const TConfirmMessage& b) { return CompareConfirmMessages(&a, &b); });
    // The Enable column returns empty text because it shows only its check box.
    FConfirmMessageSort->SetText([](const TConfirmMessage& m, int column) {
        switch (column) {
        case ccTitle:
            return QString::fromStdString(m.Title);
        case ccText:
            return QString::fromStdString(m.Text);
        case ccDefaultAction:
            return QString::fromStdString(m.DefaultActionText());
        default:
            return QString();
        }
    });
    // The rows are the definitions this dialog edits; a change takes effect at
    // once: "Zrušit" only drops the page "Obecné".
    FConfirmMessageSort->SetCheckBoxes([](const TConfirmMessage& m) { return m.Enabled; },
                                       [](TConfirmMessage& m, bool checked) { m.Enabled = checked; },
                                       [this](TConfirmMessage&) { FConfirmMessageSort->Refresh(); });
    FConfirmMessageSort->SetListView(FListViewConfirmMessage);
    // The designed widths, wider where this font needs more for a caption
    // and its sort arrow ("Enable" over a bare check box). The message text,
    // elided anyway, gives the room back, so that the table still fits the
    // designed width without a horizontal scroll bar.
    const QHeaderView* header = FListViewConfirmMessage->horizontalHeader();
    const QStyle* style = header->style();
    // The sort arrow plus four header margins. With, say, a 16 px mark and 4 px margins, each
    // caption gets 32 px added.
    const int headerExtra = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                            4 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const std::vector<TListColumn> columns = ConfirmColumns();
    std::vector<int> widths;
    int excess = 0;
    // Each column gets the larger of its designed width and its caption's need, and excess adds up
    // the widening. If "Enable" needs 70 instead of 30 and "Výchozí akce" needs 100 instead of 75,
    // excess is 65, and the text column shrinks from 300 to 235.
    for (const TListColumn& column : columns) {
        const int needed = header->fontMetrics().horizontalAdvance(column.Caption) + headerExtra;
        widths.push_back(std::max(column.Width, needed));
        excess += widths.back() - column.Width;
    }
    // The text column gives back the excess but never drops below what its own caption needs, so
    // the total can still exceed the designed width.
    const int textNeeds = header->fontMetrics().horizontalAdvance(columns[ccText].Caption) + headerExtra;
    widths[ccText] = std::max(textNeeds, widths[ccText] - excess);
    for (std::size_t i = 0; i < widths.size(); ++i)
        FListViewConfirmMessage->setColumnWidth(static_cast<int>(i), widths[i]);
    return page;
}

// On cancel, options is left untouched. On accept, the whole struct is replaced by Values. Values
// starts from a default-constructed TGeneralOptions, so any member it does not set takes its
// default value.
bool TOptionsForm::ShowForm(TGeneralOptions& options)
{
    Load(options);
    if (exec() != QDialog::Accepted)
        return false;
    options = Values();
    return true;
}

// Setting an already checked radio emits no toggled signal, so RadioButtonClick is called
// explicitly after the spins are filled. Refresh then makes the table show the definitions as they
// are now.
void TOptionsForm::Load(const TGeneralOptions& options)
{
    FCheckBox1->setChecked(options.ReopenLastOpenedFile);
    FCheckBox2->setChecked(options.ContinuousSaveMode);
    FCheckBox3->setChecked(options.AutostartRecording);
    FCheckBox4->setChecked(options.DontAskForNameOnSave);
    FSpinEdit5->setValue(options.ContinuousSavePeriod);
    FEdit1->setText(QString::fromStdString(options.DataDirectory));
    // Any mode other than rmAll and rmPartsEvent shows as the change mode, and Values maps it back
    // to rmPartsChange.
    switch (options.RecordMode) {
    case rmAll:
        FRadioButtonRecordAll->setChecked(true);
        break;
    case rmPartsEvent:
        FRadioButtonRecordEvent->setChecked(true);
        break;
    default:
        FRadioButtonRecordChange->setChecked(true);
        break;
    }
    FSpinEdit1->setValue(options.RecordTimeBeforeEvent);
    FSpinEdit2->setValue(options.RecordTimeAfterEvent);
    FSpinEdit4->setValue(options.RecordTimeBeforeChange);
    FSpinEdit3->setValue(options.RecordTimeAfterChange);
    RadioButtonClick();
    FConfirmMessageSort->Refresh();
}

// Values reads only the widgets. It still returns all four record times even when their spin boxes
// are disabled.
TGeneralOptions TOptionsForm::Values() const
{
    TGeneralOptions options;
    options.ReopenLastOpenedFile = FCheckBox1->isChecked();
    options.ContinuousSaveMode = FCheckBox2->isChecked();
    options.ContinuousSavePeriod = FSpinEdit5->value();
    options.AutostartRecording = FCheckBox3->isChecked();
    options.DontAskForNameOnSave = FCheckBox4->isChecked();
    options.DataDirectory = FEdit1->text().toStdString();
    if (FRadioButtonRecordAll->isChecked())
        options.RecordMode = rmAll;
    else if (FRadioButtonRecordEvent->isChecked())
        options.RecordMode = rmPartsEvent;
    else
        options.RecordMode = rmPartsChange;
    options.RecordTimeBeforeEvent = FSpinEdit1->value();
    options.RecordTimeAfterEvent = FSpinEdit2->value();
    options.RecordTimeBeforeChange = FSpinEdit4->value();
    options.RecordTimeAfterChange = FSpinEdit3->value();
    return options;
}

// In the "Vše" mode neither condition holds, so all four time spins are disabled.
void TOptionsForm::RadioButtonClick()
{
    const bool event = FRadioButtonRecordEvent->isChecked();
    const bool change = FRadioButtonRecordChange->isChecked();
    FSpinEdit1->setEnabled(event);
    FSpinEdit2->setEnabled(event);
    FSpinEdit3->setEnabled(change);
    FSpinEdit4->setEnabled(change);
}

void TOptionsForm::ButtonWorkDirSelectClick()
{
    const QString current = FEdit1->text();
    // The picker opens at the current folder only if the field names a folder that exists;
    // otherwise it gets an empty start.
    const QString start = !current.isEmpty() && QDir(current).exists() ? current : QString();
    const QString chosen = ChooseFolder ? ChooseFolder(start) : QString();
    // An empty result, which the picker gives on cancel, leaves the field as it was.
    if (!chosen.isEmpty())
        FEdit1->setText(QDir::toNativeSeparators(chosen));
}

// Returns a negative, zero or positive order for the current column. A null row, an unsorted state
// or an unknown column counts as equal, and soDown reverses the sign.
int TOptionsForm::CompareConfirmMessages(const TConfirmMessage* m1, const TConfirmMessage* m2) const
{
    const TSortOrder order = FConfirmMessageSort->Order();
    if (m1 == nullptr || m2 == nullptr || order == TSortOrder::soNone)
        return 0;
    int result = 0;
    switch (FConfirmMessageSort->Column()) {
    case ccEnabled:
        result = TListViewSort::CompareBoolean(m1->Enabled, m2->Enabled);
        break;
    case ccTitle:
        result = TListViewSort::CompareString(m1->Title, m2->Title);
        break;
    case ccText:
        result = TListViewSort::CompareString(m1->Text, m2->Text);
        break;
    case ccDefaultAction:
        result = TListViewSort::CompareString(m1->DefaultActionText(), m2->DefaultActionText());
        break;
    default:
        break;
    }
    return order == TSortOrder::soDown ? -result : result;
}

}  // namespace zentaro
