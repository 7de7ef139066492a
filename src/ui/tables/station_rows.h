#pragma once

#include "core/record/floor_info.h"
#include "core/record/monitoring_log.h"
#include "ui/lists/list_view_sort.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace zentaro {

// The columns of the station statistics table, in display order.
enum class TStationColumn {
    Station,
    EventCount,
    CrossCount,
    StopCount,
    ChoiceCombined,
    ChoiceCabin,
    ChoiceExternalUp,
    ChoiceExternalDown,
};
inline constexpr int StationColumnCount = 8;

// How many stations the table lists: the lift's own once its parameter block
// has come (P01, the number of stations, in the block's first byte), every
// station the record counts before that or when the block names none.
std::size_t ListedStations(const TCardParameters& parameters);

// Captions and widths of the station statistics table.
std::vector<TListColumn> StationColumns();

// The count a column shows; 0 for a column the table does not have.
std::int32_t StationValue(const TFloorInfo& station, int column);
QString StationText(const TFloorInfo& station, int column);

// The statistics' comparison of two stations: the column's values ascending,
// negated for soUp, 0 for soNone or a missing entry. It is meant for a list
// shown bottom-up, so that soUp puts the smallest value on the top row, and
// the initial column 0 with soDown puts the highest station there, like the
// floors of a building.
int CompareStations(const TFloorInfo* a, const TFloorInfo* b, int column, TSortOrder order);

// The order of the rows on screen: the reverse of CompareStations, equal
// values ordered by station, so that the first row is the last entry of the
// bottom-up list and a re-sort of unchanged counts keeps every row in place.
int CompareStationRows(const TFloorInfo* a, const TFloorInfo* b, int column, TSortOrder order);

}  // namespace zentaro
