#pragma once

#include "core/card/signal_catalogue.h"
#include "ui/chart/signal_options_model.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableView;

namespace zentaro {

// The rows of the signal options table, one per catalogue entry, produced on
// demand from the live entries. It keeps only the display order as catalogue
// positions; each call re-reads the catalogue, and when that is no longer the
// list the rows were built for it shows nothing and resets itself.
// Thread: the main thread.
class TSignalOptionsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSignalOptionsTableModel(std::function<TCardOneStateList*()> catalogue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Re-reads the catalogue from scratch; the view's selection is lost.
    void Reset();
    // Re-sorts after the entries changed, keeping the selection on the same
    // entries (or resets, when the catalogue was replaced).
    void Resort();
    // The catalogue when it is still the list the rows were built for.
    TCardOneStateList* Live() const;
    // Catalogue position shown in a row.
    std::size_t Position(int row) const { return FPositions.at(static_cast<std::size_t>(row)); }
    TSignalOptionsColumn SortColumn() const { return FColumn; }
    Qt::SortOrder SortOrder() const { return FOrder; }

    // A row's own check box changed an entry's Enable.
    std::function<void()> OnEnableToggled;

private:
    std::function<TCardOneStateList*()> FCatalogue;
    std::vector<std::size_t> FPositions;  // display row -> catalogue position
    // Identity of the list the rows were built for: compared, never dereferenced.
    const void* FListIdentity = nullptr;
    std::size_t FListCount = 0;
    TSignalOptionsColumn FColumn = TSignalOptionsColumn::Index;
    Qt::SortOrder FOrder = Qt::AscendingOrder;
    mutable bool FResetQueued = false;
};

// The signal options window ("Nastavení signálů"): every signal of the
// catalogue with its enable flag, colour and draw style, editable for many
// rows at once, and a button that restores the catalogue's defaults. The
// entries are edited in place; OnChanged asks for the chart's redraw.
// Thread: the main thread.
class TSignalOptionsForm : public QWidget {
    Q_OBJECT
public:
    // catalogue yields the signal catalogue; it may be replaced while the
    // window lives.
    explicit TSignalOptionsForm(std::function<TCardOneStateList*()> catalogue, QWidget* parent = nullptr);

    // After every edit and after the defaults were restored.
    std::function<void()> OnChanged;
    // Asks the question; true for Yes. The default asks with a message box.
    std::function<bool(const QString& question)> Confirm;
    // Asks for a colour the picker does not list; nullopt when cancelled. The
    // default opens the colour dialog.
    std::function<std::optional<QColor>(const QColor& initial)> PickCustomColor;

    // The catalogue was replaced or changed elsewhere.
    void Refresh();

    QTableView& Table() const { return *FTable; }
    TSignalOptionsTableModel& Model() const { return *FModel; }
    QCheckBox& CheckBoxEnabled() const { return *FCheckBoxEnabled; }
    QComboBox& ColorBox1() const { return *FColorBox; }
    QComboBox& ComboBoxDrawStyle() const { return *FComboBoxDrawStyle; }
    QPushButton& ButtonDefault() const { return *FButtonDefault; }
    // Catalogue positions of the selected rows, in display order.
    std::vector<std::size_t> SelectedPositions() const;

    // 602 × 374, wider when this font needs it to show every column.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectionChanged();
    void CheckBoxEnabledClick(bool checked);
    void ColorBox1Change(int index);
    void ComboBoxDrawStyleChange(int index);
    void ButtonDefaultClick();
    void ApplyToSelection(const TSignalEdit& edit);
    // Shows colour in the picker, adding it as a custom entry when unlisted.
    void ShowColor(TColor color);
    void Changed();

    std::function<TCardOneStateList*()> FCatalogue;
    TSignalOptionsTableModel* FModel;
    QTableView* FTable;
    QCheckBox* FCheckBoxEnabled;
    QComboBox* FColorBox;
    QComboBox* FComboBoxDrawStyle;
    QPushButton* FButtonDefault;
    TColor FShownColor = 0;
    int FPreferredWidth = 0;
};

}  // namespace zentaro
