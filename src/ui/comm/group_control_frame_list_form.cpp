/*
 * Keeps a capped list of group-control rows, newest first, and shows it in a table. LogFrame
 * builds one row from the clock time and the texts GroupControlRowTexts derives from a message and
 * the record's sample count, then hands it to the model. AddRow puts the row at the top, wrapped
 * in insert notifications so attached views shift their rows. It then trims the oldest row beyond
 * GroupControlMaxRows. The model serves display text only.
 */
#include "ui/comm/group_control_frame_list_form.h"

#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "ui/common/date_time_text.h"
#include "ui/comm/comm_data_model.h"
#include "ui/comm/comm_data_rows.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

namespace zentaro {

namespace {


}  // namespace

void TGroupControlFrameModel::AddRow(QStringList texts)
{
    // Row 0 is the newest, so every insertion happens at the top.
    beginInsertRows({}, 0, 0);
    FRows.push_front(std::move(texts));
    endInsertRows();
    // Each call adds exactly one row, so at most one row is over the limit. With a limit of 40,
    // the 41st row is dropped from index 40, the oldest.
    if (FRows.size() > static_cast<std::size_t>(GroupControlMaxRows)) {
        const int last = static_cast<int>(FRows.size()) - 1;
        beginRemoveRows({}, last, last);
        FRows.pop_back();
        endRemoveRows();
    }
}

int TGroupControlFrameModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TGroupControlFrameModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GroupControlColumnCount;
}

QVariant TGroupControlFrameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || static_cast<std::size_t>(index.row()) >= FRows.size())
        return {};
    const QStringList& row = FRows[static_cast<std::size_t>(index.row())];
    // A row with fewer texts than columns shows empty cells instead of reading past its end.
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant TGroupControlFrameModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // A section outside the enum falls through to an empty header.
    switch (static_cast<TGroupControlColumn>(section)) {
    case TGroupControlColumn::Time: return QStringLiteral("Čas");
    case TGroupControlColumn::Index: return QStringLiteral("Index");
    case TGroupControlColumn::MessageType: return QStringLiteral("Zpráva");
    case TGroupControlColumn::Address: return QStringLiteral("Adresa");
    case TGroupControlColumn::Data: return QStringLiteral("Data");
    }
    return {};
}

Qt::ItemFlags TGroupControlFrameModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

TGroupControlFrameListForm::TGroupControlFrameListForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TGroupControlFrameListForm"));
    setWindowTitle(QStringLiteral("Rámce skupinového řízení"));

    FModel = new TGroupControlFrameModel(this);
    // One width for each of the five columns, in enum order.
    FListView1 = CreateCommListView(this, FModel, {80, 60, 60, 60, 100});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(FListView1);
}

void TGroupControlFrameListForm::LogFrame(const TGroupControlFrameData& message, const TMonitoringLog* record)
{
    // Without a record there is no sample count, so no row is added.
    if (record == nullptr)
        return;
    // The time column comes first and is read from Clock, so a test can fix it.
    QStringList texts{LocalTimeText(QLocale(), Clock())};
    for (const std::string& text : GroupControlRowTexts(message, record->TimeSamples().Count()))
        texts << QString::fromStdString(text);
    FModel->AddRow(std::move(texts));
}

QSize TGroupControlFrameListForm::sizeHint() const { return {400, 300}; }

}  // namespace zentaro
