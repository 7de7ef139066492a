#pragma once

#include "core/card/card_parameters.h"
#include "ui/lists/list_view_sort.h"

#include <QString>

#include <vector>

namespace zentaro {

class TMonitoringLog;

// "Index", "Název", "Hodnota".
std::vector<TListColumn> CardParameterColumns();

// Decodes every parameter's Value from the record's parameter block and lists
// them all in table order; without a record the list is empty.
void FillCardParameterRows(TCardParameterList& parameters, const TMonitoringLog* log,
                           TRowList& rows);

// Caption, name or decimal value.
QString CardParameterText(const TCardParameter& parameter, int column);

// Number, name or value by column, negated for soDown; 0 for soNone, an
// unknown column or a missing item.
int CompareCardParameters(const TCardParameter* parameter1, const TCardParameter* parameter2, int column,
                          TSortOrder order);

}  // namespace zentaro
