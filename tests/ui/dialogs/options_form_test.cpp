/*
 * Tests the general options dialog. Load fills the widgets from a TGeneralOptions, and Values
 * reads them back. ShowForm runs the dialog modally and writes into the caller's options only when
 * Save is clicked. Its second page lists a TConfirmMessageList by title in a sortable table;
 * ticking a row there changes the list entry at once, so the change holds even after Cancel. Show
 * uses a zero-delay timer to act on the dialog once its modal loop is running. The last test
 * attaches a TPersistentForm to check that the dialog's placement is stored on close and restored
 * on show.
 */
#include "ui/dialogs/options_form.h"

#include "core/settings/memory_key_value_store.h"
#include "ui/dialogs/persistent_form.h"
#include "ui/lists/list_view_sort.h"
#include "../ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zentaro {
namespace {

using test::Q;
using test::S;

// Compares field by field, so a failure names the field that differs.
void ExpectOptions(const TGeneralOptions& actual, const TGeneralOptions& expected)
{
    EXPECT_EQ(actual.ReopenLastOpenedFile, expected.ReopenLastOpenedFile);
    EXPECT_EQ(actual.AutostartRecording, expected.AutostartRecording);
    EXPECT_EQ(actual.DontAskForNameOnSave, expected.DontAskForNameOnSave);
    EXPECT_EQ(actual.ContinuousSaveMode, expected.ContinuousSaveMode);
    EXPECT_EQ(actual.ContinuousSavePeriod, expected.ContinuousSavePeriod);
    EXPECT_EQ(actual.DataDirectory, expected.DataDirectory);
    EXPECT_EQ(actual.RecordMode, expected.RecordMode);
    EXPECT_EQ(actual.RecordTimeBeforeEvent, expected.RecordTimeBeforeEvent);
    EXPECT_EQ(actual.RecordTimeAfterEvent, expected.RecordTimeAfterEvent);
    EXPECT_EQ(actual.RecordTimeBeforeChange, expected.RecordTimeBeforeChange);
    EXPECT_EQ(actual.RecordTimeAfterChange, expected.RecordTimeAfterChange);
}

// Options unlike the defaults in every field.
TGeneralOptions Sample()
{
    TGeneralOptions o;
    o.ReopenLastOpenedFile = false;
    o.AutostartRecording = true;
    o.DontAskForNameOnSave = false;
    o.ContinuousSaveMode = true;
    o.ContinuousSavePeriod = 120;
    o.DataDirectory = "/home/technik/Záznamy";
    o.RecordMode = rmPartsEvent;
    o.RecordTimeBeforeEvent = 11;
    o.RecordTimeAfterEvent = 12;
    o.RecordTimeBeforeChange = 13;
    o.RecordTimeAfterChange = 14;
    return o;
}

class OptionsFormTest : public ::testing::Test {
protected:
    // Three entries in this order, so Confirmations[0], [1] and [2] are saving, quitting and
    // deleting. Add returns the entry, which lets the third be switched on in place.
    OptionsFormTest()
    {
        Confirmations.Add("Uložení změn", "V záznamu byly provedeny změny. Chcete jej uložit?", mrNone,
                          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
        Confirmations.Add("Ukončení programu", "Opravdu chcete ukončit program?", mrYes,
                          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
        Confirmations.Add("Smazání události", "Zrušit vybranou událost?", mrNo, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo})
            .Enabled = true;
    }

    // Shows the dialog for options; once it is up, does what user says.
    bool Show(TGeneralOptions& options, const std::function<void()>& user)
    {
        // user is copied into the callback, which fires inside ShowForm's modal loop.
        QTimer::singleShot(0, &Form, [this, user] {
            Shown = Form.isVisible();
            user();
        });
        return Form.ShowForm(options);
    }

    // The titles of the confirmation rows as listed.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        // Column 1 holds the title; rows follow the current sort.
        const QAbstractItemModel* model = Form.ListViewConfirmMessage()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            titles.push_back(S(model->index(row, 1).data().toString()));
        return titles;
    }

    // Returns -1 for an unknown title; since rows move with sorting, a row must be looked up again
    // after every sort or toggle.
    int RowOf(const std::string& title) const
    {
        const std::vector<std::string> titles = Titles();
        const auto it = std::find(titles.begin(), titles.end(), title);
        return it == titles.end() ? -1 : static_cast<int>(it - titles.begin());
    }

    // A left click on the check box of a row, as the user gives it.
    void ClickCheckBox(int row)
    {
        // Builds the style option the view's delegate uses, with a check indicator, to find where
        // the box is drawn. A press and a release at its centre are then sent to the viewport,
        // where item views take their mouse input.
        QTableView* view = Form.ListViewConfirmMessage();
        const QModelIndex index = view->model()->index(row, 0);
        // Scrolling makes the row visible so its rectangle lies on screen.
        view->scrollTo(index);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.showDecorationSelected = true;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        const QPointF at = box.center();
        const QPointF global = view->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
    }

    // Emitting sectionClicked stands in for a click on that header section.
    void ClickHeader(int column) { emit Form.ListViewConfirmMessage()->horizontalHeader()->sectionClicked(column); }

    TConfirmMessageList Confirmations;
    TOptionsForm Form{Confirmations};
    bool Shown = false;
};

TEST_F(OptionsFormTest, CaptionsOfBothPages)
{
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Nastavení"));
    EXPECT_EQ(Form.objectName(), QStringLiteral("OptionsForm"));  // its placement key
    ASSERT_EQ(Form.PageControl1()->count(), 2);
    EXPECT_EQ(Form.PageControl1()->tabText(0), QStringLiteral("Obecné"));
    EXPECT_EQ(Form.PageControl1()->tabText(1), QStringLiteral("Potvrzování"));
    EXPECT_EQ(Form.PageControl1()->currentIndex(), 0);

    const std::pair<QAbstractButton*, const char*> captions[] = {
        {Form.CheckBox1(), "Při startu automaticky otevřít naposledy otevřený záznam"},
        {Form.CheckBox3(), "Při startu automaticky spustit záznamenávání"},
        {Form.CheckBox4(), "Při ukládání souboru použít automaticky generovaný název (datum+čas)"},
        {Form.CheckBox2(), "Režim průběžného ukládání záznamu do souboru"},
        {Form.RadioButtonRecordAll(), "Vše"},
        {Form.RadioButtonRecordEvent(), "Pouze okolí chybových událostí"},
        {Form.RadioButtonRecordChange(), "Pouze okolí změn signálů"},
        {Form.ButtonWorkDirSelect(), "Vybrat"},
        {Form.ButtonCancel(), "Zrušit"},
        {Form.ButtonSave(), "Uložit"}};
    for (const auto& [button, caption] : captions)
        EXPECT_EQ(S(button->text()), caption);
    EXPECT_EQ(Form.ButtonCancel()->size(), QSize(75, 25));
    EXPECT_EQ(Form.ButtonSave()->size(), QSize(75, 25));

    QStringList labels;
    for (const QLabel* label : Form.findChildren<QLabel*>())
        labels << label->text();
    for (const char* label : {"Perioda ukládání:", "sekund", "Před událostí:", "Po událostí:", "Před změnou:",
                              "Po změně:", "Složka pro ukládání záznamů:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
    // Five "sekund" labels: the save period and the four time windows.
    EXPECT_EQ(labels.count(QStringLiteral("sekund")), 5);
    const QList<QGroupBox*> groups = Form.findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->title(), QStringLiteral("Záznam dat"));

    // The designed widths, or what the caption needs; together no wider
    // than designed.
    const QHeaderView* header = Form.ListViewConfirmMessage()->horizontalHeader();
    // Designed widths. Every column must be wider than its caption; all but column 2 keep at least
    // their designed width.
    const std::pair<const char*, int> columns[] = {
        {"Enable", 30}, {"Title", 200}, {"Message text", 300}, {"Výchozí akce", 75}};
    ASSERT_EQ(header->count(), 4);
    for (int i = 0; i < 4; ++i) {
        const QString caption = header->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_EQ(S(caption), columns[i].first);
        EXPECT_GT(header->sectionSize(i), header->fontMetrics().horizontalAdvance(caption)) << columns[i].first;
        if (i != 2) {
            EXPECT_GE(header->sectionSize(i), columns[i].second) << columns[i].first;
        }
    }
    EXPECT_EQ(header->sectionSize(1), 200);
    // The total is fixed at 30 + 200 + 300 + 75 = 605, and column 1 at exactly 200, so column 2
    // gives up whatever the other columns grow by to fit their captions.
    EXPECT_EQ(header->length(), 30 + 200 + 300 + 75);

    EXPECT_FALSE(Form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Designed size 644 by 384. The window may shrink to no less than 383 wide and 384 high, and
    // it cannot be maximised.
    EXPECT_EQ(Form.size(), QSize(644, 384));
    EXPECT_GE(Form.minimumWidth(), 383);
    EXPECT_GE(Form.minimumHeight(), 384);
}

struct ModeCase {
    const char* Name;
    TRecordMode Mode;
    bool All, Event, Change;
};

class OptionsFormModes : public OptionsFormTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OptionsFormModes, OneRadioButtonAndOnlyItsTimeWindowsEnabled)
{
    const ModeCase& c = GetParam();
    TGeneralOptions options;
    options.RecordMode = c.Mode;
    Form.Load(options);
    EXPECT_EQ(Form.RadioButtonRecordAll()->isChecked(), c.All);
    EXPECT_EQ(Form.RadioButtonRecordEvent()->isChecked(), c.Event);
    EXPECT_EQ(Form.RadioButtonRecordChange()->isChecked(), c.Change);
    // SpinEdit1 and SpinEdit2 are the event windows, SpinEdit3 and SpinEdit4 the change windows;
    // each pair is enabled only in its own mode.
    EXPECT_EQ(Form.SpinEdit1()->isEnabled(), c.Event);
    EXPECT_EQ(Form.SpinEdit2()->isEnabled(), c.Event);
    EXPECT_EQ(Form.SpinEdit3()->isEnabled(), c.Change);
    EXPECT_EQ(Form.SpinEdit4()->isEnabled(), c.Change);
    EXPECT_EQ(Form.Values().RecordMode, c.Mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, OptionsFormModes,
                         ::testing::Values(ModeCase{"All", rmAll, true, false, false},
                                           ModeCase{"PartsEvent", rmPartsEvent, false, true, false},
                                           ModeCase{"PartsChange", rmPartsChange, false, false, true}),
                         test::TCaseName());

TEST_F(OptionsFormTest, ClickingARadioButtonMovesTheEnabledTimeWindows)
{
    Form.Load(TGeneralOptions{});
    // Each click switches the enabled pair without a reload, and the radio buttons exclude each
    // other.
    Form.RadioButtonRecordAll()->click();
    for (QSpinBox* spin : {Form.SpinEdit1(), Form.SpinEdit2(), Form.SpinEdit3(), Form.SpinEdit4()})
        EXPECT_FALSE(spin->isEnabled()) << S(spin->objectName());
    Form.RadioButtonRecordEvent()->click();
    EXPECT_TRUE(Form.SpinEdit1()->isEnabled());
    EXPECT_TRUE(Form.SpinEdit2()->isEnabled());
    EXPECT_FALSE(Form.SpinEdit3()->isEnabled());
    EXPECT_FALSE(Form.SpinEdit4()->isEnabled());
    Form.RadioButtonRecordChange()->click();
    EXPECT_FALSE(Form.SpinEdit1()->isEnabled());
    EXPECT_TRUE(Form.SpinEdit3()->isEnabled());
    EXPECT_TRUE(Form.SpinEdit4()->isEnabled());
    EXPECT_FALSE(Form.RadioButtonRecordEvent()->isChecked());
}

TEST_F(OptionsFormTest, LoadShowsEveryValue)
{
    Form.Load(Sample());
    EXPECT_FALSE(Form.CheckBox1()->isChecked());
    EXPECT_TRUE(Form.CheckBox2()->isChecked());
    EXPECT_TRUE(Form.CheckBox3()->isChecked());
    EXPECT_FALSE(Form.CheckBox4()->isChecked());
    EXPECT_EQ(Form.SpinEdit5()->value(), 120);
    EXPECT_EQ(Form.Edit1()->text(), QStringLiteral("/home/technik/Záznamy"));
    EXPECT_EQ(Form.SpinEdit1()->value(), 11);
    EXPECT_EQ(Form.SpinEdit2()->value(), 12);
    // SpinEdit4 holds the time before a change and SpinEdit3 the time after it, the reverse of
    // their numbering.
    EXPECT_EQ(Form.SpinEdit4()->value(), 13);
    EXPECT_EQ(Form.SpinEdit3()->value(), 14);
    ExpectOptions(Form.Values(), Sample());
}

TEST_F(OptionsFormTest, SaveWritesEveryValueBack)
{
    TGeneralOptions options = Sample();
    const bool saved = Show(options, [this] {
        Form.CheckBox1()->setChecked(true);
        Form.CheckBox2()->setChecked(false);
        Form.CheckBox3()->setChecked(false);
        Form.CheckBox4()->setChecked(true);
        Form.SpinEdit5()->setValue(30);
        // Spaces are kept: the folder is stored exactly as typed.
        Form.Edit1()->setText(QStringLiteral("  /data/výtahy "));
        Form.RadioButtonRecordAll()->click();
        // Disabled now, and still taken.
        Form.SpinEdit1()->setValue(21);
        Form.SpinEdit2()->setValue(22);
        Form.SpinEdit4()->setValue(23);
        Form.SpinEdit3()->setValue(24);
        Form.ButtonSave()->click();
    });
    EXPECT_TRUE(Shown);
    ASSERT_TRUE(saved);
    TGeneralOptions expected;
    expected.ReopenLastOpenedFile = true;
    expected.ContinuousSaveMode = false;
    expected.AutostartRecording = false;
    expected.DontAskForNameOnSave = true;
    expected.ContinuousSavePeriod = 30;
    expected.DataDirectory = "  /data/výtahy ";  // as typed
    expected.RecordMode = rmAll;
    expected.RecordTimeBeforeEvent = 21;
    expected.RecordTimeAfterEvent = 22;
    expected.RecordTimeBeforeChange = 23;
    expected.RecordTimeAfterChange = 24;
    ExpectOptions(options, expected);

    // A period of 0 stops continuous saving; it is a value like any other.
    ASSERT_TRUE(Show(options, [this] {
        Form.SpinEdit5()->setValue(0);
        Form.RadioButtonRecordChange()->click();
        Form.ButtonSave()->click();
    }));
    expected.ContinuousSavePeriod = 0;
    expected.RecordMode = rmPartsChange;
    ExpectOptions(options, expected);
}

TEST_F(OptionsFormTest, CancelLeavesTheOptionsUntouched)
{
    TGeneralOptions options = Sample();
    const bool saved = Show(options, [this] {
        Form.CheckBox1()->setChecked(true);
        Form.SpinEdit5()->setValue(5);
        Form.Edit1()->setText(QStringLiteral("/jinam"));
        Form.RadioButtonRecordChange()->click();
        Form.SpinEdit1()->setValue(99);
        Form.ButtonCancel()->click();
    });
    EXPECT_TRUE(Shown);
    EXPECT_FALSE(saved);
    // Nothing is written back on Cancel, although every changed widget differs from Sample.
    ExpectOptions(options, Sample());
}

struct LimitCase {
    const char* Name;
    // Picks the spin box under test from the form.
    std::function<QSpinBox*(const TOptionsForm&)> Spin;
    int Minimum, Maximum;
};

class OptionsFormLimits : public OptionsFormTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(OptionsFormLimits, SpinBoxesKeepTheirRange)
{
    const LimitCase& c = GetParam();
    QSpinBox* spin = c.Spin(Form);
    EXPECT_EQ(spin->minimum(), c.Minimum);
    EXPECT_EQ(spin->maximum(), c.Maximum);
}

INSTANTIATE_TEST_SUITE_P(
    Spins, OptionsFormLimits,
    ::testing::Values(LimitCase{"SavePeriod", [](const TOptionsForm& f) { return f.SpinEdit5(); }, 0, 86400},
                      LimitCase{"BeforeEvent", [](const TOptionsForm& f) { return f.SpinEdit1(); }, 0, 86400},
                      LimitCase{"AfterEvent", [](const TOptionsForm& f) { return f.SpinEdit2(); }, 0, 86400},
                      LimitCase{"AfterChange", [](const TOptionsForm& f) { return f.SpinEdit3(); }, 0, 86400},
                      LimitCase{"BeforeChange", [](const TOptionsForm& f) { return f.SpinEdit4(); }, 0, 86400}),
    test::TCaseName());

TEST_F(OptionsFormTest, ValuesOutsideTheLimitsComeBackInside)
{
    TGeneralOptions options;
    // Out-of-range values are clamped by the spin boxes' 0 to 86400 range on Load: -5 and -1
    // become 0, and 2000000000 becomes 86400.
    options.ContinuousSavePeriod = -5;
    options.RecordTimeBeforeEvent = -1;
    options.RecordTimeAfterChange = 2000000000;
    Form.Load(options);
    const TGeneralOptions values = Form.Values();
    EXPECT_EQ(values.ContinuousSavePeriod, 0);
    EXPECT_EQ(values.RecordTimeBeforeEvent, 0);
    EXPECT_EQ(values.RecordTimeAfterChange, 86400);
}

TEST_F(OptionsFormTest, ChooseFolderStartsAtTheFolderAndFillsTheChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<QString> starts;
    QString answer;
    // ChooseFolder replaces the folder picker; it gets the start folder and returns the choice,
    // and an empty string means cancelled and leaves the field as it was.
    Form.ChooseFolder = [&](const QString& start) {
        starts.push_back(start);
        return answer;
    };
    TGeneralOptions options;
    options.DataDirectory = S(dir.path());
    Form.Load(options);

    Form.ButtonWorkDirSelect()->click();  // cancelled
    EXPECT_EQ(Form.Edit1()->text(), dir.path());

    // The mon subfolder is never created, which is why the third call starts from an empty string.
    answer = dir.path() + QStringLiteral("/mon");
    Form.ButtonWorkDirSelect()->click();
    EXPECT_EQ(Form.Edit1()->text(), answer);

    // The folder typed does not exist: the dialog starts nowhere in particular.
    Form.ButtonWorkDirSelect()->click();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], dir.path());
    EXPECT_EQ(starts[1], dir.path());
    EXPECT_EQ(starts[2], QString());
}

TEST_F(OptionsFormTest, ConfirmationsAreListedByTitle)
{
    Form.Load(TGeneralOptions{});
    // Sorted by title, ascending, on Load.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Smazání události", "Ukončení programu", "Uložení změn"}));
    const QAbstractItemModel* model = Form.ListViewConfirmMessage()->model();
    const int row = RowOf("Ukončení programu");
    // Column 0 has no text, only a check state: on for an enabled entry, off for one switched off.
    EXPECT_EQ(S(model->index(row, 0).data().toString()), "");
    EXPECT_EQ(model->index(row, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(S(model->index(row, 2).data().toString()), "Opravdu chcete ukončit program?");
    EXPECT_EQ(S(model->index(row, 3).data().toString()), "Ano");
    EXPECT_EQ(model->index(RowOf("Uložení změn"), 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Column 3 shows the default action's text, and nothing for mrNone.
    EXPECT_EQ(S(model->index(RowOf("Uložení změn"), 3).data().toString()), "");
    EXPECT_EQ(S(model->index(RowOf("Smazání události"), 3).data().toString()), "Ne");
}

struct SortCase {
    const char* Name;
    // Header clicks in order. Clicking the sorted column reverses the order; clicking another
    // column keeps the direction. For example, {3, 1, 1} sorts by default action ascending, then
    // by title ascending, then by title descending.
    std::vector<int> Clicks;
    std::vector<std::string> Titles;
};

class OptionsFormSort : public OptionsFormTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(OptionsFormSort, HeaderClicksSortByThatColumn)
{
    Form.Load(TGeneralOptions{});
    for (const int column : GetParam().Clicks)
        ClickHeader(column);
    EXPECT_EQ(Titles(), GetParam().Titles);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, OptionsFormSort,
    ::testing::Values(
        SortCase{"TitleDown", {1}, {"Uložení změn", "Ukončení programu", "Smazání události"}},
        SortCase{"TextUp", {2}, {"Ukončení programu", "Uložení změn", "Smazání události"}},
        SortCase{"TextDownAfterTitleDown", {1, 2}, {"Smazání události", "Uložení změn", "Ukončení programu"}},
        SortCase{"DefaultActionUp", {3}, {"Uložení změn", "Ukončení programu", "Smazání události"}},
        SortCase{"DefaultActionDown", {3, 3}, {"Smazání události", "Ukončení programu", "Uložení změn"}},
        SortCase{"BackToTitleUp", {3, 1, 1}, {"Uložení změn", "Ukončení programu", "Smazání události"}}),
    test::TCaseName());

TEST_F(OptionsFormTest, EnableColumnSortsSwitchedOffFirst)
{
    Form.Load(TGeneralOptions{});
    // Only the quitting entry is off, so it comes first ascending and last after the second click
    // reverses to soDown.
    ClickHeader(0);
    EXPECT_EQ(Titles().front(), "Ukončení programu");
    ClickHeader(0);
    EXPECT_EQ(Titles().back(), "Ukončení programu");
    EXPECT_EQ(Form.ConfirmMessageSort().Order(), TSortOrder::soDown);
}

TEST_F(OptionsFormTest, UntickedConfirmationStaysOffAfterCancel)
{
    TGeneralOptions options;
    const bool saved = Show(options, [this] {
        Form.PageControl1()->setCurrentIndex(1);
        // Unticking in the table switches the entry off at once, and Cancel does not undo it; its
        // default stays mrNone.
        ClickCheckBox(RowOf("Uložení změn"));
        Form.ButtonCancel()->click();
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(Confirmations[0].Enabled);
    EXPECT_EQ(Confirmations[0].DefaultAction, mrNone);
    // The other definitions are as they were.
    EXPECT_FALSE(Confirmations[1].Enabled);
    EXPECT_TRUE(Confirmations[2].Enabled);

    // Ticked again, it is asked again; the list shows it at once.
    ASSERT_TRUE(Show(options, [this] {
        Form.PageControl1()->setCurrentIndex(1);
        const int row = RowOf("Ukončení programu");
        ClickCheckBox(row);
        // The row is looked up again because the toggle may have moved it.
        EXPECT_EQ(Form.ListViewConfirmMessage()->model()->index(RowOf("Ukončení programu"), 0).data(
                      Qt::CheckStateRole),
                  Qt::Checked);
        Form.ButtonSave()->click();
    }));
    EXPECT_TRUE(Confirmations[1].Enabled);
    // Ticking an entry again keeps its mrYes default.
    EXPECT_EQ(Confirmations[1].DefaultAction, mrYes);
}

TEST_F(OptionsFormTest, ToggledConfirmationIsResortedWhenSortedBySwitch)
{
    Form.Load(TGeneralOptions{});
    ClickHeader(0);  // switched off first
    ASSERT_EQ(Titles().front(), "Ukončení programu");
    // setData on the check state changes the list entry directly, and with the table sorted by
    // switch the rows resort at once: deleting, now the only entry off, moves to the front.
    ASSERT_TRUE(Form.ListViewConfirmMessage()->model()->setData(
        Form.ListViewConfirmMessage()->model()->index(RowOf("Ukončení programu"), 0), Qt::Checked,
        Qt::CheckStateRole));
    ASSERT_TRUE(Form.ListViewConfirmMessage()->model()->setData(
        Form.ListViewConfirmMessage()->model()->index(RowOf("Smazání události"), 0), Qt::Unchecked,
        Qt::CheckStateRole));
    EXPECT_EQ(Titles().front(), "Smazání události");
    EXPECT_FALSE(Confirmations[2].Enabled);
}

TEST_F(OptionsFormTest, PlacementIsRestoredOnShowAndStoredOnClose)
{
    TMemoryKeyValueStore store;
    TPersistentForm placement(store);
    // The stored key is this key without its leading backslash plus Forms and the form's object
    // name, as key below shows.
    placement.RegistryKey = "\\Software\\Korvel\\Zentaro";
    placement.Attach(Form);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect moved(screen.x() + 30, screen.y() + 40, 720, 500);

    TGeneralOptions options;
    QRect first;
    Show(options, [&] {
        first = Form.geometry();
        Form.setGeometry(moved);
        // The moved geometry is stored when the dialog closes, even through Cancel.
        Form.ButtonCancel()->click();
    });
    // Nothing stored yet: the designed size, centred.
    EXPECT_EQ(first.size(), QSize(644, 384));
    // Nothing stored yet: the designed 644 by 384, centred, so x = screen.x() + (width - 644) / 2,
    // e.g. 638 on a 1920 wide screen starting at 0.
    EXPECT_EQ(first.x(), screen.x() + (screen.width() - 644) / 2);
    const std::string key = "Software\\Korvel\\Zentaro\\Forms\\OptionsForm";
    EXPECT_EQ(store.GetValue(key, "Width"), TRegValue(std::int32_t{720}));
    EXPECT_EQ(store.GetValue(key, "Top"), TRegValue(std::int32_t{moved.y()}));

    QRect second;
    // The form is moved back before the second showing, so finding moved then proves the stored
    // placement was restored on show.
    Form.setGeometry(screen.x(), screen.y(), 644, 384);
    Show(options, [&] {
        second = Form.geometry();
        Form.ButtonSave()->click();
    });
    EXPECT_EQ(second, moved);
}

}  // namespace
}  // namespace zentaro
