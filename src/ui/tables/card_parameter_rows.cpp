/*
 * Supplies the card parameter table's columns, rows, cell text and ordering to the sort helper.
 * Filling decodes every value from the record first, so the text and compare functions only read
 * fields that are already set.
 */
#include "ui/tables/card_parameter_rows.h"

#include "core/record/monitoring_log.h"

namespace zentaro {

std::vector<TListColumn> CardParameterColumns()
{
    return {{QStringLiteral("Index"), 40}, {QStringLiteral("Název"), 200}, {QStringLiteral("Hodnota"), 120}};
}

void FillCardParameterRows(TCardParameterList& parameters, const TMonitoringLog* log,
                           TRowList& rows)
{
    // The list is cleared first, so a missing record leaves an empty table rather than stale rows.
    rows.clear();
    if (log == nullptr)
        return;
    // Whether the record has any sample is passed to the decoder, since before the first sample
    // the values show 0.
    parameters.UpdateValues(log->Parameters(), !log->TimeSamples().Empty());
    for (std::size_t i = 0; i < parameters.Count(); ++i)
        rows.push_back(&parameters[i]);
}

QString CardParameterText(const TCardParameter& parameter, int column)
{
    switch (column) {
    case 0: return QString::fromStdString(CardParameterCaption(parameter.Number));
    case 1: return QString::fromStdString(parameter.Name);
    case 2: return QString::number(parameter.Value);
    default: return {};
    }
}

int CompareCardParameters(const TCardParameter* parameter1, const TCardParameter* parameter2, int column,
                          TSortOrder order)
{
    // For soNone every pair compares equal, so the source order is kept.
    if (parameter1 == nullptr || parameter2 == nullptr || order == TSortOrder::soNone)
        return 0;
    int result = 0;
    switch (column) {
    case 0: result = TListViewSort::CompareInteger(parameter1->Number, parameter2->Number); break;
    case 1:
        result = TListViewSort::CompareString(QString::fromStdString(parameter1->Name),
                                              QString::fromStdString(parameter2->Name));
        break;
    case 2: result = TListViewSort::CompareInteger(parameter1->Value, parameter2->Value); break;
    default: return 0;
    }
    // Negating reverses the order: Value 3 against 5 gives a negative result, which becomes
    // positive under soDown.
    return order == TSortOrder::soDown ? -result : result;
}

}  // namespace zentaro
