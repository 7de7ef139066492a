/*
 * Builds the signal options window: a sortable table over the signal catalogue, with editors below
 * it that change the selected rows in place. TSignalOptionsTableModel stores only a vector mapping
 * each display row to a catalogue position, and reads every cell from the list that the catalogue
 * function returns. When that list's pointer or count no longer matches the list the rows were
 * built for, the model returns nothing and queues a Reset. TSignalOptionsForm maps the selected
 * rows to catalogue positions and writes edits through ApplySignalEdit. It then calls Resort so
 * the selection follows the edited entries, refreshes the editors and reports OnChanged.
 */
#include "ui/chart/signal_options_form.h"

#include "ui/chart/chart_colors.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace zentaro {

namespace {

// A 24-bit colour value keeps red in its low byte; 0xFF0000nn is system colour nn.
QColor ToQColor(TColor color)
{
    return QColor::fromRgb(ResolveColor(color));
}

TColor FromQColor(const QColor& color)
{
    // Packs the channels with red in the low byte; for example red 0x12, green 0x34 and blue 0x56
    // give 0x563412.
    return static_cast<TColor>(color.red()) | static_cast<TColor>(color.green()) << 8 |
           static_cast<TColor>(color.blue()) << 16;
}

constexpr int SwatchSize = 16;

// A framed swatch, so that white and the background colours stay visible.
QPixmap Swatch(TColor color)
{
    QPixmap pixmap(SwatchSize, SwatchSize);
    pixmap.fill(ToQColor(color));
    QPainter painter(&pixmap);
    // The grey frame is drawn after the fill, on the outermost pixel ring.
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, SwatchSize - 1, SwatchSize - 1);
    return pixmap;
}

int CompareText(const std::string& a, const std::string& b)
{
    // Used as the text comparer for the Caption and Pin columns, so names sort by the user's
    // locale rather than by byte value.
    return QString::localeAwareCompare(QString::fromStdString(a), QString::fromStdString(b));
}

// Shows the grey state for a mixed selection, but a click only ever checks or
// unchecks: the user sets the rows, never "mixed".
class TTriStateCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // The result cycles only between Checked and Unchecked, so PartiallyChecked is reached only
    // through setCheckState from code.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

}  // namespace

// --- TSignalOptionsTableModel ---

TSignalOptionsTableModel::TSignalOptionsTableModel(std::function<TCardOneStateList*()> catalogue, QObject* parent)
    : QAbstractTableModel(parent), FCatalogue(std::move(catalogue))
{
    // Builds the first row order at once, so the view sees rows as soon as it is attached.
    Reset();
}

int TSignalOptionsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FPositions.size());
}

int TSignalOptionsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : SignalOptionsColumnCount;
}

TCardOneStateList* TSignalOptionsTableModel::Live() const
{
    TCardOneStateList* list = FCatalogue ? FCatalogue() : nullptr;
    // The list counts as unchanged only if it is the same pointer with the same count. A null
    // catalogue with null identity is returned as null without queueing anything.
    if (list == FListIdentity && (list == nullptr || list->Count() == FListCount))
        return list;
    // Replaced under the rows: show nothing until the rows are rebuilt, which
    // cannot happen inside a paint or a data request.
    if (!FResetQueued) {
        FResetQueued = true;
        // Live is const so it can be called from data(), but scheduling the reset needs the
        // mutable object.
        auto* self = const_cast<TSignalOptionsTableModel*>(this);
        // A zero-delay timer defers the reset to the event loop; with self as context, the call is
        // dropped if the model is destroyed first.
        QTimer::singleShot(0, self, [self] {
            // A direct Reset in the meantime clears the flag, so the queued call then does
            // nothing.
            if (self->FResetQueued)
                self->Reset();
        });
    }
    return nullptr;
}

QVariant TSignalOptionsTableModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against FPositions before Position is called, because Position uses at()
    // and would throw on a row past the end.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= SignalOptionsColumnCount)
        return {};
    const TCardOneStateList* list = Live();
    if (list == nullptr)
        return {};
    const TCardOneState& entry = (*list)[Position(index.row())];
    const auto column = static_cast<TSignalOptionsColumn>(index.column());
    const bool enableColumn = column == TSignalOptionsColumn::EnableColor;
    switch (role) {
    case Qt::DisplayRole:
        // The enable column has no text, only its check box and colour swatch.
        return enableColumn ? QVariant() : QVariant(QString::fromStdString(SignalOptionsText(entry, column)));
    case Qt::CheckStateRole:
        return enableColumn ? QVariant(static_cast<int>(entry.Enable ? Qt::Checked : Qt::Unchecked)) : QVariant();
    case Qt::DecorationRole:
        return enableColumn ? QVariant(Swatch(entry.Color)) : QVariant();
    default:
        return {};
    }
}

bool TSignalOptionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() != static_cast<int>(TSignalOptionsColumn::EnableColor))
        return false;
    TCardOneStateList* list = Live();
    if (list == nullptr)
        return false;
    TCardOneState& entry = (*list)[Position(index.row())];
    // Only Checked enables the entry; PartiallyChecked or any other value disables it.
    const bool enable = value.toInt() == Qt::Checked;
    // Nothing is emitted when the value is unchanged, but true is still returned because the
    // request was valid.
    if (entry.Enable != enable) {
        entry.Enable = enable;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        // Fires after the model has already updated the cell, so the form's handler sees the new
        // Enable value.
        if (OnEnableToggled)
            OnEnableToggled();
    }
    return true;
}

Qt::ItemFlags TSignalOptionsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the first column gets a check box; the other columns are read-only text.
    if (index.column() == static_cast<int>(TSignalOptionsColumn::EnableColor))
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant TSignalOptionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= SignalOptionsColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(SignalOptionsColumns[section].Caption);
    // A click on another column keeps the order; only a second click on the
    // same column switches it.
    if (role == Qt::InitialSortOrderRole)
        return static_cast<int>(FOrder);
    return {};
}

void TSignalOptionsTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= SignalOptionsColumnCount)
        return;
    // Stores the column and order first, because Resort or a Reset it falls back to reads them.
    FColumn = static_cast<TSignalOptionsColumn>(column);
    FOrder = order;
    Resort();
}

void TSignalOptionsTableModel::Reset()
{
    beginResetModel();
    // Cleared inside the reset, so a timer queued by Live finds nothing left to do.
    FResetQueued = false;
    TCardOneStateList* list = FCatalogue ? FCatalogue() : nullptr;
    FListIdentity = list;
    FListCount = list ? list->Count() : 0;
    // With a null catalogue the table is empty, and Live keeps returning null without queueing
    // further resets.
    FPositions = list ? SortedSignalPositions(*list, FColumn, FOrder == Qt::DescendingOrder, CompareText)
                      : std::vector<std::size_t>();
    endResetModel();
}

void TSignalOptionsTableModel::Resort()
{
    TCardOneStateList* list = FCatalogue ? FCatalogue() : nullptr;
    // The same identity test as in Live; a replaced or resized list cannot be re-sorted by
    // position, so the rows are rebuilt instead.
    if (list != FListIdentity || (list != nullptr && list->Count() != FListCount)) {
        Reset();
        return;
    }
    if (list == nullptr || FPositions.empty())
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The old mapping is kept to learn which catalogue entry each persistent index showed before
    // the re-sort.
    const std::vector<std::size_t> old = std::move(FPositions);
    FPositions = SortedSignalPositions(*list, FColumn, FOrder == Qt::DescendingOrder, CompareText);
    // rowOf is the inverse of the new order, indexed by catalogue position. For example, with old
    // [2,0,1] and new [0,1,2], a persistent index on row 0 showed entry 2 and moves to rowOf[2] =
    // 2, so the selection stays on the same entry.
    std::vector<int> rowOf(FPositions.size());
    for (std::size_t row = 0; row < FPositions.size(); ++row)
        rowOf[FPositions[row]] = static_cast<int>(row);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(rowOf[old[static_cast<std::size_t>(i.row())]], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Every cell is announced, because Resort follows edits that may have changed values as well
    // as order. FPositions is non-empty here, so the last row is at least 0.
    emit dataChanged(index(0, 0), index(rowCount() - 1, SignalOptionsColumnCount - 1));
}

// --- TSignalOptionsForm ---

TSignalOptionsForm::TSignalOptionsForm(std::function<TCardOneStateList*()> catalogue, QWidget* parent)
    : QWidget(parent), FCatalogue(std::move(catalogue))
{
    setWindowTitle(QString::fromUtf8("Nastavení signálů"));
    // The default confirmation uses a Yes/No message box titled with the application name.
    Confirm = [this](const QString& question) {
        return QMessageBox::question(this, QGuiApplication::applicationDisplayName(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    PickCustomColor = [this](const QColor& initial) -> std::optional<QColor> {
        // QColorDialog::getColor returns an invalid colour when cancelled, which is mapped to
        // nullopt.
        const QColor picked = QColorDialog::getColor(initial, this);
        return picked.isValid() ? std::optional<QColor>(picked) : std::nullopt;
    };

    // The model gets the same catalogue function, so the form and the table both see a replaced
    // list.
    FModel = new TSignalOptionsTableModel(FCatalogue, this);
    FTable = new QTableView(this);
    FTable->setObjectName(QStringLiteral("ListView1"));
    FTable->setModel(FModel);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Values change only through the row check boxes, which the delegate toggles without edit
    // triggers, and through the editors below the table.
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setShowGrid(false);
    FTable->setWordWrap(false);
    FTable->setIconSize(QSize(SwatchSize, SwatchSize));
    QHeaderView* rows = FTable->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(SwatchSize);
    // Rows are high enough for the swatch or the text, whichever is taller, plus 4 pixels.
    rows->setDefaultSectionSize(std::max(SwatchSize + 4, fontMetrics().height() + 4));
    QHeaderView* header = FTable->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    // Set before sorting is enabled, because enabling sorting sorts at once by the current
    // indicator, which makes the first order Index ascending.
    header->setSortIndicator(static_cast<int>(TSignalOptionsColumn::Index), Qt::AscendingOrder);
    FTable->setSortingEnabled(true);
    // The documented widths, widened where this font needs more for the
    // caption with its sort arrow or for the longest name.
    int columnsWidth = 0;
    for (int c = 0; c < SignalOptionsColumnCount; ++c) {
        // Each column takes the larger of its configured width and the width the header needs for
        // its caption.
        int width = std::max(SignalOptionsColumns[c].Width, header->sectionSizeHint(c));
        const auto widen = [&](const auto& names) {
            for (const char* name : names)
                width = std::max(width, fontMetrics().horizontalAdvance(QString::fromUtf8(name)) + 12);
        };
        if (c == static_cast<int>(TSignalOptionsColumn::DrawStyle))
            widen(SignalDrawStyleNames);
        if (c == static_cast<int>(TSignalOptionsColumn::Direction))
            widen(StateDirectionNames);
        header->resizeSection(c, width);
        columnsWidth += width;
    }
    // The preferred width covers the columns plus both frame edges and a vertical scroll bar, so
    // no column is clipped when the bar appears.
    FPreferredWidth = columnsWidth + 2 * FTable->frameWidth() +
                      FTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FTable);

    auto* label = new QLabel(QString::fromUtf8("Nastavení označených položek:"), this);
    FCheckBoxEnabled = new TTriStateCheckBox(this);
    FCheckBoxEnabled->setObjectName(QStringLiteral("CheckBoxEnabled"));
    // Tristate lets the box show a mixed selection, while TTriStateCheckBox keeps clicks from
    // choosing that state.
    FCheckBoxEnabled->setTristate(true);
    FColorBox = new QComboBox(this);
    FColorBox->setObjectName(QStringLiteral("ColorBox1"));
    FColorBox->setIconSize(QSize(SwatchSize, SwatchSize));
    // The first item carries no data; ColorBox1Change treats an item with invalid data as a
    // request to open the colour picker.
    FColorBox->addItem(QString::fromUtf8(CustomColorCaption));
    for (const TNamedColor& named : SignalOptionsNamedColors)
        FColorBox->addItem(Swatch(named.Color), QString::fromUtf8(named.Name), QVariant::fromValue(named.Color));
    // Wide enough for every name the box can show, so that it keeps its size.
    FColorBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The minimum length is the length of a system-colour name, so the box does not resize when
    // such a colour is shown.
    FColorBox->setMinimumContentsLength(static_cast<int>(QString::fromStdString(SignalColorName(0xFF00001E)).size()));
    FComboBoxDrawStyle = new QComboBox(this);
    FComboBoxDrawStyle->setObjectName(QStringLiteral("ComboBoxDrawStyle"));
    for (const char* name : SignalDrawStyleNames)
        FComboBoxDrawStyle->addItem(QString::fromUtf8(name));
    FButtonDefault = new QPushButton(QString::fromUtf8("Výchozí nastavení"), this);
    FButtonDefault->setObjectName(QStringLiteral("ButtonDefault"));

    auto* editors = new QHBoxLayout;
    editors->addWidget(FCheckBoxEnabled);
    editors->addWidget(FColorBox);
    editors->addWidget(FComboBoxDrawStyle);
    editors->addWidget(FButtonDefault);
    editors->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 4, 3, 4);
    // The side margins are added so that the preferred width also covers the layout's left and
    // right margins.
    FPreferredWidth += layout->contentsMargins().left() + layout->contentsMargins().right();
    layout->addWidget(FTable, 1);
    layout->addWidget(label);
    layout->addLayout(editors);

    connect(FTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
    // A reset drops the selection without announcing it.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { SelectionChanged(); });
    // A row check box changes only Enable, so the editor check box is refreshed and OnChanged
    // fires without a re-sort.
    FModel->OnEnableToggled = [this] {
        SelectionChanged();
        Changed();
    };
    // clicked and activated are emitted only for user actions, so the setCheckState and
    // setCurrentIndex calls in SelectionChanged do not write back to the catalogue.
    connect(FCheckBoxEnabled, &QCheckBox::clicked, this, [this](bool checked) { CheckBoxEnabledClick(checked); });
    connect(FColorBox, &QComboBox::activated, this, [this](int index) { ColorBox1Change(index); });
    connect(FComboBoxDrawStyle, &QComboBox::activated, this, [this](int index) { ComboBoxDrawStyleChange(index); });
    connect(FButtonDefault, &QPushButton::clicked, this, [this] { ButtonDefaultClick(); });

    // Runs with nothing selected, so all the editors start disabled.
    SelectionChanged();
}

QSize TSignalOptionsForm::sizeHint() const
{
    // The window is never narrower than 602 pixels and is always 374 pixels high.
    return {std::max(602, FPreferredWidth), 374};
}

void TSignalOptionsForm::Refresh()
{
    FModel->Reset();
}

std::vector<std::size_t> TSignalOptionsForm::SelectedPositions() const
{
    std::vector<int> rows;
    // selectedRows lists rows in the order they were selected; they are sorted so the positions
    // come out in display order.
    for (const QModelIndex& index : FTable->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<std::size_t> positions;
    positions.reserve(rows.size());
    for (const int row : rows)
        positions.push_back(FModel->Position(row));
    return positions;
}

void TSignalOptionsForm::showEvent(QShowEvent* event)
{
    // Values may have changed while hidden; the order follows them.
    FModel->Resort();
    QWidget::showEvent(event);
}

void TSignalOptionsForm::SelectionChanged()
{
    const std::vector<std::size_t> positions = SelectedPositions();
    const TCardOneStateList* list = FModel->Live();
    // A stale catalogue also disables the editors, until the queued reset rebuilds the rows.
    const bool any = !positions.empty() && list != nullptr;
    FCheckBoxEnabled->setEnabled(any);
    FColorBox->setEnabled(any);
    FComboBoxDrawStyle->setEnabled(any);
    if (!any)
        return;

    // The colour and style shown are those of the row the user just picked.
    std::size_t shown = positions.front();
    const QModelIndex current = FTable->currentIndex();
    // The current row wins only while it is itself selected; otherwise the first selected row in
    // display order is shown.
    if (current.isValid() && FTable->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        shown = FModel->Position(current.row());
    const TCardOneState& entry = (*list)[shown];
    ShowColor(entry.Color);
    // A draw style without a name leaves the combo box showing its previous choice.
    if (entry.DrawStyle < std::size(SignalDrawStyleNames))
        FComboBoxDrawStyle->setCurrentIndex(entry.DrawStyle);
    // The check box shows None, Some or All of the selected entries as enabled.
    switch (CombinedEnable(*list, positions)) {
    case TCombinedEnable::None:
        FCheckBoxEnabled->setCheckState(Qt::Unchecked);
        break;
    case TCombinedEnable::Some:
        FCheckBoxEnabled->setCheckState(Qt::PartiallyChecked);
        break;
    case TCombinedEnable::All:
        FCheckBoxEnabled->setCheckState(Qt::Checked);
        break;
    }
}

void TSignalOptionsForm::ShowColor(TColor color)
{
    int found = -1;
    // Searches for an item whose data equals the colour; the custom-colour item has no data and
    // never matches.
    for (int i = 0; i < FColorBox->count() && found < 0; ++i) {
        const QVariant value = FColorBox->itemData(i);
        if (value.isValid() && value.value<TColor>() == color)
            found = i;
    }
    if (found < 0) {
        // An unlisted colour is appended once, under the name SignalColorName gives it; later
        // matches reuse that item, so custom entries build up for the life of the window.
        FColorBox->addItem(Swatch(color), QString::fromStdString(SignalColorName(color)), QVariant::fromValue(color));
        found = FColorBox->count() - 1;
    }
    FColorBox->setCurrentIndex(found);
    // Remembers the colour, so that a cancelled picker can restore it and the picker opens with
    // it.
    FShownColor = color;
}

void TSignalOptionsForm::CheckBoxEnabledClick(bool checked)
{
    ApplyToSelection({.Enable = checked});
}

void TSignalOptionsForm::ColorBox1Change(int index)
{
    const QVariant value = FColorBox->itemData(index);
    TColor color = 0;
    if (value.isValid()) {
        color = value.value<TColor>();
    } else {
        // The picker opens with the colour currently shown, not with the custom-colour item's own
        // value.
        const std::optional<QColor> picked = PickCustomColor ? PickCustomColor(ToQColor(FShownColor)) : std::nullopt;
        if (!picked || !picked->isValid()) {
            // On cancel, the box leaves the custom-colour caption and returns to the shown colour,
            // and nothing is written.
            ShowColor(FShownColor);
            return;
        }
        color = FromQColor(*picked);
    }
    // The colour is shown before it is applied, so it is already in the box when SelectionChanged
    // looks it up again.
    ShowColor(color);
    ApplyToSelection({.Color = color});
}

void TSignalOptionsForm::ComboBoxDrawStyleChange(int index)
{
    // A negative or out-of-range index is ignored, so TSignalDrawStyle only receives values that
    // have names.
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(SignalDrawStyleNames))
        return;
    ApplyToSelection({.DrawStyle = static_cast<TSignalDrawStyle>(index)});
}

void TSignalOptionsForm::ApplyToSelection(const TSignalEdit& edit)
{
    TCardOneStateList* list = FModel->Live();
    // The positions are read before the edit, while the rows still match the order they were
    // selected in.
    const std::vector<std::size_t> positions = SelectedPositions();
    if (list == nullptr || positions.empty())
        return;
    ApplySignalEdit(*list, positions, edit);
    // The Resort comes before SelectionChanged, so the editors read the selection after persistent
    // indexes have moved with the entries.
    FModel->Resort();
    SelectionChanged();
    Changed();
}

void TSignalOptionsForm::ButtonDefaultClick()
{
    // Without a Confirm handler, the defaults are never restored.
    if (!Confirm || !Confirm(QString::fromUtf8("Chcete opravdu nastavit výchozí nastavení?")))
        return;
    // The catalogue is read directly rather than through Live, so defaults can be restored even
    // while the rows are stale.
    TCardOneStateList* list = FCatalogue ? FCatalogue() : nullptr;
    if (list == nullptr)
        return;
    InitCustomStateView(*list);
    // The reset clears the selection, and the modelReset connection then disables the editors.
    Refresh();
    Changed();
}

void TSignalOptionsForm::Changed()
{
    if (OnChanged)
        OnChanged();
}

}  // namespace zentaro
