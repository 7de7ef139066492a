/*
 * Drives the signal options window the way a user would, with real mouse clicks and key presses
 * through QTest, and checks both what its table shows and what it writes back into the catalogue
 * of card signals. The fixture fills a catalogue and a second, untouched list from the same
 * initialiser, then opens the form with a getter that returns whatever list Catalogue holds at
 * that moment, so tests can replace the list behind the window. The form's confirm, colour-picker
 * and change callbacks are routed into fixture fields: Answer and Picked script the replies, while
 * Questions and Changes record what the form asked and how often it reported an edit. Helpers find
 * rows by caption text rather than position because sorting and edits reorder the view, and
 * Defaults is the reference for every entry a test leaves alone.
 */
#include "ui/chart/signal_options_form.h"

#include "core/card/card_settings.h"
#include "core/card/signal_catalogue.h"
#include "core/settings/memory_key_value_store.h"
#include "core/settings/registry_ex.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

// Exact question the form must pass to Confirm before it restores defaults;
// DefaultsAfterConfirmationOnly compares the recorded Questions against it.
const QString DefaultsQuestion = QString::fromUtf8("Chcete opravdu nastavit výchozí nastavení?");

// Everything of an entry the window or the chart can see.
auto Fields(const TCardOneState& e)
{
    // Packs the fields into a tuple so whole entries compare with == and print on failure;
    // GetHeight is not part of it and is checked on its own where it matters.
    return std::make_tuple(e.Index, e.OriginalIndex, e.Color, e.Caption, e.StateCount, e.Enable, e.StateIndex,
                           e.StateGroup, e.DrawStyle, e.Direction, e.PinName);
}

// Snapshot keeps list order, so two snapshots are equal only when both lists hold the same entries
// with the same fields in the same order.
std::vector<decltype(Fields(std::declval<TCardOneState>()))> Snapshot(const TCardOneStateList& list)
{
    std::vector<decltype(Fields(std::declval<TCardOneState>()))> result;
    for (const auto& entry : list)
        result.push_back(Fields(*entry));
    return result;
}

// Linear search for text in a table of UTF-8 names, giving -1 when it is absent; the sorting test
// uses the position as the key, so a table's order is the expected ascending order for that
// column.
int NameIndex(const auto& names, const QString& text)
{
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (text == QString::fromUtf8(names[i]))
            return static_cast<int>(i);
    return -1;
}

class SignalOptionsFormTest : public ::testing::Test {
protected:
    // Both lists come from the same initialiser, so Defaults starts equal to Catalogue, index for
    // index. The window is shown and waited on until exposed because the clicks below need real
    // geometry from visualRect and the header.
    SignalOptionsFormTest()
    {
        InitCustomStateView(*Catalogue);
        InitCustomStateView(Defaults);
        // The lambda captures this and reads Catalogue on every call, so assigning a new list to
        // Catalogue changes what the form sees without telling it.
        Form = std::make_unique<TSignalOptionsForm>([this] { return Catalogue.get(); });
        Form->OnChanged = [this] { ++Changes; };
        // Each question is recorded before the reply, so a declined question still shows up in
        // Questions; Answer starts false, so an unexpected question is declined.
        Form->Confirm = [this](const QString& question) {
            Questions.push_back(question);
            return Answer;
        };
        // An empty Picked stands for a cancelled dialog: CustomColourFromTheDialog expects no edit
        // and no change report in that case.
        Form->PickCustomColor = [this](const QColor&) { return Picked; };
        Form->resize(700, 480);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    QTableView& Table() { return Form->Table(); }
    QAbstractItemModel& Model() { return *Table().model(); }
    QString Text(int row, TSignalOptionsColumn column)
    {
        // Reads the display role of a model cell, which is the text the table shows in that
        // column.
        return Model().index(row, static_cast<int>(column)).data().toString();
    }

    int RowOf(const std::string& caption)
    {
        // Rows are searched by caption on every call because sorting and edits move them. An
        // unknown caption is recorded as a failure, and row 0 is returned so the test can go on
        // without indexing out of range.
        for (int row = 0; row < Model().rowCount(); ++row)
            if (Text(row, TSignalOptionsColumn::Caption) == QString::fromStdString(caption))
                return row;
        ADD_FAILURE() << "no row " << caption;
        return 0;
    }
    TCardOneState& Entry(const std::string& caption)
    {
        // Returns the catalogue entry itself, not a view row, so tests check what the form wrote
        // regardless of sort order; an unknown caption throws because no entry can be returned.
        for (auto& entry : *Catalogue)
            if (entry->Caption == caption)
                return *entry;
        throw std::runtime_error("no entry " + caption);
    }

    // Clicks the rows' captions, the first alone and the rest with Ctrl, as
    // the user selects.
    void Select(std::initializer_list<std::string> captions)
    {
        // No modifier on the first click replaces any earlier selection, so each call starts
        // afresh. The later Ctrl-clicks toggle rows, and a repeated caption toggles its row off
        // again.
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        for (const std::string& caption : captions) {
            const QModelIndex cell = Model().index(RowOf(caption), static_cast<int>(TSignalOptionsColumn::Caption));
            // Scrolling first matters because visualRect of a row outside the viewport lies off
            // screen, and the click would miss it.
            Table().scrollTo(cell);
            QTest::mouseClick(Table().viewport(), Qt::LeftButton, modifiers, Table().visualRect(cell).center());
            modifiers = Qt::ControlModifier;
        }
    }
    std::vector<std::string> SelectedCaptions()
    {
        // Sorted by caption, so tests can compare against a fixed list whatever order the view
        // holds the rows in.
        std::vector<std::string> result;
        for (const QModelIndex& index : Table().selectionModel()->selectedRows(
                 static_cast<int>(TSignalOptionsColumn::Caption)))
            result.push_back(index.data().toString().toStdString());
        std::sort(result.begin(), result.end());
        return result;
    }

    // Picks an item of a drop-down list from its open list, as the user does.
    static void Choose(QComboBox& box, int index)
    {
        // A disabled box would ignore the pick, so the helper stops early; in a void helper
        // ASSERT_TRUE only returns from the helper, and the test carries on.
        ASSERT_TRUE(box.isEnabled());
        // Opening the popup and pressing Return on the current item goes through the same path as
        // a user's pick, so handlers tied to user activation run, unlike a plain setCurrentIndex
        // on the box.
        box.showPopup();
        QAbstractItemView* view = box.view();
        view->setCurrentIndex(view->model()->index(index, box.modelColumn()));
        QTest::keyClick(view, Qt::Key_Return);
    }
    static int ItemOf(const QComboBox& box, const char* text)
    {
        // findText matches exact text; a missing item is flagged but -1 is still returned to the
        // caller.
        const int index = box.findText(QString::fromUtf8(text));
        EXPECT_GE(index, 0) << text;
        return index;
    }

    // Clicks the check box a row draws in its first cell.
    void ClickRowCheckBox(int row)
    {
        // The indicator's place is computed the way the style lays out an item that has both a
        // check box and a decoration, because the first cell also draws the colour swatch, which
        // shifts the indicator.
        const QModelIndex cell = Model().index(row, 0);
        Table().scrollTo(cell);
        QStyleOptionViewItem option;
        option.initFrom(Table().viewport());
        option.rect = Table().visualRect(cell);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
        option.decorationSize = Table().iconSize();
        const QRect box = Table().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &Table());
        QTest::mouseClick(Table().viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }

    // Held by pointer so a test can free the list and put another in its place while the form
    // still holds the getter.
    std::unique_ptr<TCardOneStateList> Catalogue = std::make_unique<TCardOneStateList>();
    TCardOneStateList Defaults;
    // Declared after Catalogue and Defaults, so the form is destroyed before the lists its getter
    // can reach.
    std::unique_ptr<TSignalOptionsForm> Form;
    // Counts OnChanged calls; the tests expect exactly one per user edit, however many rows it
    // touches, and none for selecting, sorting or cancelling.
    int Changes = 0;
    std::vector<QString> Questions;
    bool Answer = false;
    std::optional<QColor> Picked;
};

TEST_F(SignalOptionsFormTest, RowsShowEveryEntryWithItsTexts)
{
    ASSERT_EQ(Model().rowCount(), 129);
    ASSERT_EQ(Model().columnCount(), 7);
    // Header texts in column order; the same indices are used as TSignalOptionsColumn values
    // throughout the tests.
    const char* headers[] = {"Povolení/Barva", "Index", "Název", "Kontakt", "Počet stavů", "Zobrazení", "Směr"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(Model().headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c]));

    struct TCase {
        const char* Caption;
        const char* Index;
        const char* Pin;
        const char* States;
        const char* Style;
        const char* Direction;
        bool Enabled;
    };
    // The cases cover an enabled input, an output, a disabled entry with no pin, and a
    // number-drawn entry whose state count is far above two.
    const TCase cases[] = {
        {"Bezpečnostní obvod", "5", "XA15.1", "2", "Výplň", "Vstup", true},
        {"Otevírej dveře", "12", "XA8.6", "2", "Výplň", "Výstup", true},
        {"Neznámá cílová stanice", "4", "", "2", "Výplň", "Interní", false},
        {"Komunikační chybový kód", "132", "", "255", "Číslo", "Interní", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        const int row = RowOf(c.Caption);
        EXPECT_EQ(Text(row, TSignalOptionsColumn::Index), QString::fromUtf8(c.Index));
        EXPECT_EQ(Text(row, TSignalOptionsColumn::Pin), QString::fromUtf8(c.Pin));
        EXPECT_EQ(Text(row, TSignalOptionsColumn::StateCount), QString::fromUtf8(c.States));
        EXPECT_EQ(Text(row, TSignalOptionsColumn::DrawStyle), QString::fromUtf8(c.Style));
        EXPECT_EQ(Text(row, TSignalOptionsColumn::Direction), QString::fromUtf8(c.Direction));
        const QModelIndex first = Model().index(row, 0);
        // The first column shows no text, only its check state and swatch.
        EXPECT_TRUE(first.data().toString().isEmpty());
        EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), c.Enabled ? Qt::Checked : Qt::Unchecked);
        EXPECT_TRUE(first.flags().testFlag(Qt::ItemIsUserCheckable));
        // Column 2 is the caption; only the first column's cells carry a user check box.
        EXPECT_FALSE(Model().index(row, 2).flags().testFlag(Qt::ItemIsUserCheckable));
    }
    // The swatch is the entry's colour: 0x00BBGGRR lime for the safety circuit.
    const QPixmap swatch = Model().index(RowOf("Bezpečnostní obvod"), 0).data(Qt::DecorationRole).value<QPixmap>();
    // QColor(0, 255, 0) is the lime from the entry's BBGGRR value with red in the low byte,
    // sampled inside the swatch.
    EXPECT_EQ(swatch.toImage().pixelColor(8, 8), QColor(0, 255, 0));
}

TEST_F(SignalOptionsFormTest, EditorsAreDisabledWithoutASelection)
{
    // The three editors are gathered into one vector so a mismatch prints all of them at once.
    const auto editorsEnabled = [this] {
        return std::vector<bool>{Form->CheckBoxEnabled().isEnabled(), Form->ColorBox1().isEnabled(),
                                 Form->ComboBoxDrawStyle().isEnabled()};
    };
    EXPECT_EQ(editorsEnabled(), (std::vector<bool>{false, false, false}));
    // The defaults button stays enabled with nothing selected, since it resets the whole
    // catalogue, not the selected rows.
    EXPECT_TRUE(Form->ButtonDefault().isEnabled());

    Select({"Gong"});
    EXPECT_EQ(editorsEnabled(), (std::vector<bool>{true, true, true}));

    // Ctrl-clicking the only selected row deselects it.
    Select({"Gong", "Gong"});
    EXPECT_TRUE(SelectedCaptions().empty());
    EXPECT_EQ(editorsEnabled(), (std::vector<bool>{false, false, false}));

    Select({"Gong", "Dolů"});
    // Clearing the selection in code, not by clicking, must also disable the editors, so they
    // follow the selection model itself.
    Table().clearSelection();
    EXPECT_EQ(editorsEnabled(), (std::vector<bool>{false, false, false}));
    // Selecting and deselecting never counts as an edit.
    EXPECT_EQ(Changes, 0);
}

TEST_F(SignalOptionsFormTest, SelectionShowsTheCombinedEnableState)
{
    struct TCase {
        std::initializer_list<std::string> Rows;
        Qt::CheckState Shown;
    };
    // All enabled gives checked, all disabled gives unchecked, and any mix gives partly checked,
    // whatever order the rows were clicked in. Each Select starts with a plain click, so the cases
    // do not add up.
    const TCase cases[] = {
        {{"Stanice", "Gong"}, Qt::Checked},
        {{"Jízda", "Neznámá cílová stanice"}, Qt::Unchecked},
        {{"Stanice", "Jízda", "Gong"}, Qt::PartiallyChecked},
        {{"Jízda", "Stanice"}, Qt::PartiallyChecked},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(*c.Rows.begin());
        Select(c.Rows);
        EXPECT_EQ(Form->CheckBoxEnabled().checkState(), c.Shown);
    }
}

TEST_F(SignalOptionsFormTest, ClickingThePartlyCheckedBoxSetsAllSelectedRows)
{
    Select({"Stanice", "Neznámá cílová stanice", "Jízda", "Gong"});
    QCheckBox& box = Form->CheckBoxEnabled();
    ASSERT_EQ(box.checkState(), Qt::PartiallyChecked);

    // One click sets every selected entry, not just the rows in view, and reports a single change
    // for all four.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    for (const char* caption : {"Stanice", "Neznámá cílová stanice", "Jízda", "Gong"})
        EXPECT_TRUE(Entry(caption).Enable) << caption;
    EXPECT_EQ(Changes, 1);

    // From checked a click unchecks; it never goes back to "mixed".
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    for (const char* caption : {"Stanice", "Neznámá cílová stanice", "Jízda", "Gong"})
        EXPECT_FALSE(Entry(caption).Enable) << caption;
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    EXPECT_EQ(Changes, 3);

    // Rows outside the selection keep their state; the rows show the new one.
    for (std::size_t i = 0; i < Catalogue->Count(); ++i) {
        const std::string& caption = (*Catalogue)[i].Caption;
        if (caption != "Neznámá cílová stanice" && caption != "Jízda") {
            EXPECT_EQ((*Catalogue)[i].Enable, Defaults[i].Enable) << caption;
        }
    }
    EXPECT_EQ(Model().index(RowOf("Jízda"), 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // An enabled two-state fill entry is 16 pixels high; disabling drops it to 0, as the next test
    // shows.
    EXPECT_EQ(Entry("Jízda").GetHeight(), 16);
}

TEST_F(SignalOptionsFormTest, ARowsOwnCheckBoxTogglesItsEntry)
{
    Select({"Gong", "Jízda"});
    ASSERT_EQ(Form->CheckBoxEnabled().checkState(), Qt::PartiallyChecked);

    // The row's own box toggles that row's entry alone, even though two rows are selected.
    ClickRowCheckBox(RowOf("Jízda"));
    EXPECT_TRUE(Entry("Jízda").Enable);
    EXPECT_EQ(Changes, 1);
    // The combined state follows the toggled row.
    EXPECT_EQ(Form->CheckBoxEnabled().checkState(), Qt::Checked);

    // Stanice is outside the selection; its box still works, and the now disabled entry takes no
    // height.
    ClickRowCheckBox(RowOf("Stanice"));
    EXPECT_FALSE(Entry("Stanice").Enable);
    EXPECT_EQ(Entry("Stanice").GetHeight(), 0);
    EXPECT_EQ(Changes, 2);
}

TEST_F(SignalOptionsFormTest, RecolouringFiveRowsAtOnce)
{
    const std::initializer_list<std::string> five = {"Stanice", "Dolů", "Fotobuňka", "Gong", "Kabinové volby 7"};
    Select(five);
    ASSERT_EQ(SelectedCaptions().size(), 5u);

    // In BBGGRR, 0x0000FF puts 255 in the red byte, so the swatches below must be pure red.
    Choose(Form->ColorBox1(), ItemOf(Form->ColorBox1(), "Červená"));
    EXPECT_EQ(Changes, 1);
    for (std::size_t i = 0; i < Catalogue->Count(); ++i) {
        const TCardOneState& entry = (*Catalogue)[i];
        const bool selected = std::find(five.begin(), five.end(), entry.Caption) != five.end();
        // Rows outside the selection are checked against Defaults, by index, to keep their colour.
        EXPECT_EQ(entry.Color, selected ? TColor{0x0000FF} : Defaults[i].Color) << entry.Caption;
    }
    for (const std::string& caption : five) {
        const QPixmap swatch = Model().index(RowOf(caption), 0).data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_EQ(swatch.toImage().pixelColor(8, 8), QColor(255, 0, 0)) << caption;
    }
    // The selection stays for the next edit.
    EXPECT_EQ(SelectedCaptions().size(), 5u);
    EXPECT_EQ(Form->ColorBox1().currentText(), QString::fromUtf8("Červená"));
}

TEST_F(SignalOptionsFormTest, ColourBoxShowsTheSelectedRowsColour)
{
    struct TCase {
        const char* Caption;
        const char* Shown;
    };
    // Each shown colour that is not a standard item adds one item to the box, and a repeat reuses
    // it, so the box grows by three in all.
    const TCase cases[] = {
        {"Nahoru", "Azurová"},                           // 0xFFFF00, a standard colour
        {"Fotobuňka", "#F0CAA6"},                        // not a named colour: added as custom
        {"Srovnávací signál dole", "Systémová barva 26"},  // the system hot-light colour
        {"Kabinové volby 0", "#00A1FF"},
        {"Fotobuňka", "#F0CAA6"},                        // listed once only
    };
    const int before = Form->ColorBox1().count();
    for (const TCase& c : cases) {
        Select({c.Caption});
        EXPECT_EQ(Form->ColorBox1().currentText(), QString::fromUtf8(c.Shown)) << c.Caption;
    }
    EXPECT_EQ(Form->ColorBox1().count(), before + 3);
    // The style box also follows the selection: the last case selected Fotobuňka, drawn as a fill.
    EXPECT_EQ(Form->ComboBoxDrawStyle().currentText(), QString::fromUtf8("Výplň"));
    Select({"Stanice"});
    EXPECT_EQ(Form->ComboBoxDrawStyle().currentText(), QString::fromUtf8("Číslo"));
    // Showing a row's values in the editors never writes to the catalogue.
    EXPECT_EQ(Changes, 0);
}

TEST_F(SignalOptionsFormTest, CustomColourFromTheDialog)
{
    Select({"Gong", "Dolů"});
    QComboBox& box = Form->ColorBox1();
    // This item does not set a colour itself; it asks PickCustomColor for one.
    const int custom = ItemOf(box, "Vlastní...");

    // Cancelled: nothing changes and the box shows the colour again.
    Choose(box, custom);
    EXPECT_EQ(Entry("Gong").Color, TColor{0x000080});
    EXPECT_EQ(Entry("Dolů").Color, TColor{0xFFFF00});
    EXPECT_EQ(Changes, 0);
    // With two rows of different colours the box shows the colour of the row clicked last.
    EXPECT_EQ(box.currentText(), QString::fromUtf8("Azurová"));  // "Dolů" was clicked last

    Picked = QColor(0x12, 0x34, 0x56);
    Choose(box, custom);
    // QColor(0x12, 0x34, 0x56) is stored as 0x563412: the red byte goes low and blue high, so the
    // byte order is reversed, while the box shows it as #RRGGBB.
    EXPECT_EQ(Entry("Gong").Color, TColor{0x563412});
    EXPECT_EQ(Entry("Dolů").Color, TColor{0x563412});
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(box.currentText(), QStringLiteral("#123456"));
}

TEST_F(SignalOptionsFormTest, StaircaseForATwoStateSignalGivesATwentyPixelRow)
{
    Select({"Nahoru"});
    // Going from a fill to a staircase takes this two-state entry from 16 to 20 pixels.
    ASSERT_EQ(Entry("Nahoru").GetHeight(), 16);
    Choose(Form->ComboBoxDrawStyle(), ItemOf(Form->ComboBoxDrawStyle(), "Schodovitý tvar"));

    EXPECT_EQ(Entry("Nahoru").DrawStyle, dsStaircase);
    EXPECT_EQ(Entry("Nahoru").GetHeight(), 20);
    EXPECT_EQ(Text(RowOf("Nahoru"), TSignalOptionsColumn::DrawStyle), QString::fromUtf8("Schodovitý tvar"));
    EXPECT_EQ(Changes, 1);

    // Several rows at once, and back to a number.
    Select({"Nahoru", "Stav automatu", "Skupinová identifikace"});
    Choose(Form->ComboBoxDrawStyle(), ItemOf(Form->ComboBoxDrawStyle(), "Číslo"));
    for (const char* caption : {"Nahoru", "Stav automatu", "Skupinová identifikace"})
        EXPECT_EQ(Entry(caption).DrawStyle, dsNumber) << caption;
    // Dolů was not selected and keeps its fill; Changes rises by one for three rows.
    EXPECT_EQ(Entry("Dolů").DrawStyle, dsFill);
    EXPECT_EQ(Changes, 2);
}

TEST_F(SignalOptionsFormTest, DefaultsAfterConfirmationOnly)
{
    Select({"Stanice", "Gong", "Jízda"});
    Choose(Form->ColorBox1(), ItemOf(Form->ColorBox1(), "Bílá"));
    Choose(Form->ComboBoxDrawStyle(), ItemOf(Form->ComboBoxDrawStyle(), "Schodovitý tvar"));
    QTest::mouseClick(&Form->CheckBoxEnabled(), Qt::LeftButton);
    // Three edits, one change each: colour, style, then the enable box.
    ASSERT_EQ(Changes, 3);
    const auto edited = Snapshot(*Catalogue);
    ASSERT_NE(edited, Snapshot(Defaults));

    // Declining must ask exactly once with the fixed question and then leave the catalogue, the
    // change count and the selection as they were.
    Answer = false;
    QTest::mouseClick(&Form->ButtonDefault(), Qt::LeftButton);
    EXPECT_EQ(Questions, std::vector<QString>{DefaultsQuestion});
    EXPECT_EQ(Snapshot(*Catalogue), edited);
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(SelectedCaptions().size(), 3u);

    Answer = true;
    // Accepting restores every visible field of every entry to Defaults, reports one change,
    // refreshes the rows, and leaves the colour box disabled, as it is when nothing is selected.
    QTest::mouseClick(&Form->ButtonDefault(), Qt::LeftButton);
    EXPECT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Snapshot(*Catalogue), Snapshot(Defaults));
    EXPECT_EQ(Changes, 4);
    EXPECT_EQ(Text(RowOf("Gong"), TSignalOptionsColumn::DrawStyle), QString::fromUtf8("Výplň"));
    EXPECT_EQ(Model().index(RowOf("Jízda"), 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(Form->ColorBox1().isEnabled());
}

TEST_F(SignalOptionsFormTest, SortingByEveryColumnWithHeaderClicks)
{
    // Variety in the style column, which the defaults barely have.
    Entry("Gong").DrawStyle = dsStaircase;
    Entry("Dolů").DrawStyle = dsNumber;
    Form->Refresh();

    QHeaderView& header = *Table().horizontalHeader();
    EXPECT_TRUE(header.isSortIndicatorShown());
    // Each key in its ascending order; equal keys keep catalogue order.
    const auto compare = [this](int column, int a, int b) -> int {
        const auto text = [&](int row) { return Model().index(row, column).data().toString(); };
        switch (static_cast<TSignalOptionsColumn>(column)) {
        case TSignalOptionsColumn::EnableColor:
            return Model().index(a, 0).data(Qt::CheckStateRole).toInt() -
                   Model().index(b, 0).data(Qt::CheckStateRole).toInt();
        case TSignalOptionsColumn::Index:
        case TSignalOptionsColumn::StateCount:
            return text(a).toInt() - text(b).toInt();
        case TSignalOptionsColumn::Caption:
        case TSignalOptionsColumn::Pin:
            return QString::localeAwareCompare(text(a), text(b));
        case TSignalOptionsColumn::DrawStyle:
            return NameIndex(SignalDrawStyleNames, text(a)) - NameIndex(SignalDrawStyleNames, text(b));
        case TSignalOptionsColumn::Direction:
            return NameIndex(StateDirectionNames, text(a)) - NameIndex(StateDirectionNames, text(b));
        }
        return 0;
    };
    // Each adjacent pair must be in order, ties must run by ascending Index even in a descending
    // sort, and at least one step must differ so that a column of equal keys cannot pass
    // unchecked.
    const auto expectSorted = [&](int column, Qt::SortOrder order) {
        EXPECT_EQ(header.sortIndicatorSection(), column);
        EXPECT_EQ(header.sortIndicatorOrder(), order);
        int distinct = 0;
        for (int row = 0; row + 1 < Model().rowCount(); ++row) {
            int c = compare(column, row, row + 1);
            if (order == Qt::DescendingOrder)
                c = -c;
            if (c != 0)
                ++distinct;
            EXPECT_LE(c, 0) << "rows " << row << ", " << row + 1;
            if (c == 0) {
                EXPECT_LT(Text(row, TSignalOptionsColumn::Index).toInt(),
                          Text(row + 1, TSignalOptionsColumn::Index).toInt())
                    << "rows " << row << ", " << row + 1;
            }
        }
        EXPECT_GT(distinct, 0);
    };

    // The form opens sorted by Index ascending.
    expectSorted(1, Qt::AscendingOrder);
    EXPECT_EQ(Text(0, TSignalOptionsColumn::Caption), QString::fromUtf8("Stanice"));

    // A second click on a column switches the order; another column keeps it.
    struct TClick {
        int Column;
        Qt::SortOrder Order;
    };
    const TClick clicks[] = {
        {2, Qt::AscendingOrder}, {2, Qt::DescendingOrder}, {4, Qt::DescendingOrder}, {4, Qt::AscendingOrder},
        {0, Qt::AscendingOrder}, {0, Qt::DescendingOrder}, {3, Qt::DescendingOrder}, {3, Qt::AscendingOrder},
        {5, Qt::AscendingOrder}, {5, Qt::DescendingOrder}, {6, Qt::DescendingOrder}, {6, Qt::AscendingOrder},
        {1, Qt::AscendingOrder}, {1, Qt::DescendingOrder}, {1, Qt::AscendingOrder},
    };
    for (const TClick& click : clicks) {
        SCOPED_TRACE(click.Column);
        // The click goes to the middle of the section in viewport coordinates;
        // sectionViewportPosition already allows for horizontal scrolling.
        const QPoint middle(header.sectionViewportPosition(click.Column) + header.sectionSize(click.Column) / 2,
                            header.height() / 2);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
        expectSorted(click.Column, click.Order);
    }
    // Sorting never reports an edit.
    EXPECT_EQ(Changes, 0);
}

TEST_F(SignalOptionsFormTest, SortedRowsFollowEditsAndKeepTheSelection)
{
    // Ascending by check-state value puts unchecked rows (0) before checked ones (2).
    Table().sortByColumn(static_cast<int>(TSignalOptionsColumn::EnableColor), Qt::AscendingOrder);
    Select({"Stanice", "Gong"});
    const int rowBefore = RowOf("Gong");

    QTest::mouseClick(&Form->CheckBoxEnabled(), Qt::LeftButton);  // both off: they move up among the disabled
    EXPECT_LT(RowOf("Gong"), rowBefore);
    // The selection follows the two entries to their new rows instead of staying on the old row
    // positions.
    EXPECT_EQ(SelectedCaptions(), (std::vector<std::string>{"Gong", "Stanice"}));
    // Every row above Gong must be disabled, which shows that the rows were re-sorted after the
    // edit.
    for (int row = 0; row < RowOf("Gong"); ++row)
        EXPECT_EQ(Model().index(row, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // A further edit goes to the same entries.
    Choose(Form->ComboBoxDrawStyle(), ItemOf(Form->ComboBoxDrawStyle(), "Schodovitý tvar"));
    EXPECT_EQ(Entry("Gong").DrawStyle, dsStaircase);
    EXPECT_EQ(Entry("Stanice").DrawStyle, dsStaircase);
    EXPECT_EQ(Entry("Dolů").DrawStyle, dsFill);
}

TEST_F(SignalOptionsFormTest, EditsSurviveARestart)
{
    // Three edits on three separate selections, each started by a plain click.
    Select({"Stanice", "Dolů", "Gong"});
    QTest::mouseClick(&Form->CheckBoxEnabled(), Qt::LeftButton);  // all three were on
    Select({"Zatížená kabina", "Termistor"});
    Picked = QColor(0x12, 0x34, 0x56);
    Choose(Form->ColorBox1(), ItemOf(Form->ColorBox1(), "Vlastní..."));
    Select({"Stav automatu", "Nahoru"});
    Choose(Form->ComboBoxDrawStyle(), ItemOf(Form->ComboBoxDrawStyle(), "Schodovitý tvar"));
    ASSERT_EQ(Changes, 3);

    // One in-memory store shared by two registry objects stands for a restart: save through the
    // first, then load through the second.
    TMemoryKeyValueStore store;
    TRegistryEx registry(store);
    const std::string key = "\\Software\\Korvel\\Zentaro\\CustomStateView";
    SaveCustomStateView(*Catalogue, registry, key);
    // The form goes first because its getter reads Catalogue; resetting the list first would leave
    // the form holding a getter to a freed list.
    Form.reset();
    Catalogue.reset();

    TRegistryEx restarted(store);
    // Loading takes Defaults as the base and applies the saved values to it, so the count must
    // match Defaults.
    const std::unique_ptr<TCardOneStateList> loaded = LoadCustomStateView(Defaults, restarted, key);
    ASSERT_EQ(loaded->Count(), Defaults.Count());
    const auto find = [&](const std::string& caption) -> const TCardOneState& {
        for (const auto& entry : *loaded)
            if (entry->Caption == caption)
                return *entry;
        throw std::runtime_error("no entry " + caption);
    };
    for (const char* caption : {"Stanice", "Dolů", "Gong"})
        EXPECT_FALSE(find(caption).Enable) << caption;
    for (const char* caption : {"Zatížená kabina", "Termistor"})
        EXPECT_EQ(find(caption).Color, TColor{0x563412}) << caption;
    EXPECT_EQ(find("Stav automatu").DrawStyle, dsStaircase);
    EXPECT_EQ(find("Nahoru").DrawStyle, dsStaircase);
    EXPECT_EQ(find("Nahoru").GetHeight(), 20);
    // Everything else as it was.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < loaded->Count(); ++i)
        if (Fields((*loaded)[i]) != Fields(Defaults[i]))
            ++changed;
    // Seven entries differ: three disabled, two recoloured and two restyled, each pair of lists
    // compared by index.
    EXPECT_EQ(changed, 7u);
}

TEST_F(SignalOptionsFormTest, FollowsAReplacedCatalogue)
{
    // This selection points at rows of a list that is about to be freed.
    Select({"Gong"});
    // The catalogue is replaced behind the window; the old list is freed.
    auto replacement = std::make_unique<TCardOneStateList>();
    replacement->AddItem(7, "A", dsFill, true, sgOther, siMachineState, 2, 0x0000FF, sdInput, "P1");
    replacement->AddItem(3, "B", dsNumber, false, sgOther, siErrorCode, 9, 0x00FF00, sdOutput, "");
    // Moving the new list into the pointer frees the old one while the form still shows it.
    Catalogue = std::move(replacement);

    // Painting before anyone calls Refresh reads nothing of the freed list.
    Form->grab();
    // Processing events lets the form pick up the new list; the rows come out B then A because the
    // table is still sorted by Index, and 3 comes before 7.
    QCoreApplication::processEvents();
    ASSERT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Text(0, TSignalOptionsColumn::Caption), QStringLiteral("B"));
    EXPECT_EQ(Text(1, TSignalOptionsColumn::Caption), QStringLiteral("A"));
    // The old selection does not carry over, so the editors are disabled again.
    EXPECT_FALSE(Form->ColorBox1().isEnabled());

    // Replaced by a list of the same size: Refresh re-reads it.
    auto another = std::make_unique<TCardOneStateList>();
    another->AddItem(1, "C", dsFill, true, sgOther, siMachineState, 2, 0, sdInput, "");
    another->AddItem(2, "D", dsFill, true, sgOther, siMachineState, 2, 0, sdInput, "");
    Catalogue = std::move(another);
    Form->Refresh();
    // C comes first because its Index 1 sorts before D's 2.
    EXPECT_EQ(Text(0, TSignalOptionsColumn::Caption), QStringLiteral("C"));

    Select({"D"});
    Choose(Form->ComboBoxDrawStyle(), ItemOf(Form->ComboBoxDrawStyle(), "Číslo"));
    // D is index 1 in catalogue order, so the style edit must land there and leave C as it was.
    EXPECT_EQ((*Catalogue)[1].DrawStyle, dsNumber);
    EXPECT_EQ((*Catalogue)[0].DrawStyle, dsFill);
}

}  // namespace
}  // namespace zentaro
