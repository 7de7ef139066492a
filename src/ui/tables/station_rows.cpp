/*
 * Builds the station statistics table: its captions and widths, the count each column shows for a
 * TFloorInfo, and the comparisons a list view sorts by. StationValue maps a column to a field of
 * the entry, and both the cell text and the comparisons use it. CompareStations sorts ascending
 * and negates for soUp. CompareStationRows swaps its arguments to reverse that order and falls
 * back to the Station column when counts tie.
 */
#include "ui/tables/station_rows.h"

namespace zentaro {

std::size_t ListedStations(const TCardParameters& parameters)
{
    const std::size_t stations = parameters[0];
    // Only a first parameter byte from 1 to FloorCount is taken. With 5 the table lists 5
    // stations; with 0 or any value above FloorCount it lists FloorCount.
    return stations >= 1 && stations <= FloorCount ? stations : FloorCount;
}

std::vector<TListColumn> StationColumns()
{
    return {
        {QStringLiteral("Stanice"), 45},
        {QStringLiteral("Poruch"), 60},
        {QStringLiteral("Průjezdů"), 60},
        {QStringLiteral("Zastávek"), 60},
        {QStringLiteral("Volby dohromady"), 55},
        {QStringLiteral("Volby kabiny"), 80},
        {QStringLiteral("Volby nahoru"), 80},
        {QStringLiteral("Volby dolů"), 70},
    };
}

std::int32_t StationValue(const TFloorInfo& station, int column)
{
    switch (static_cast<TStationColumn>(column)) {
    case TStationColumn::Station:
        return station.Station;
    case TStationColumn::EventCount:
        return station.EventCount;
    case TStationColumn::CrossCount:
        return station.CrossCount;
    case TStationColumn::StopCount:
        return station.StopCount;
    case TStationColumn::ChoiceCombined:
        return station.ChoiceCombined();
    case TStationColumn::ChoiceCabin:
        return station.ChoiceCabin;
    case TStationColumn::ChoiceExternalUp:
        return station.ChoiceExternalUp;
    case TStationColumn::ChoiceExternalDown:
        return station.ChoiceExternalDown;
    }
    // Reached only for a column value outside the enum.
    return 0;
}

QString StationText(const TFloorInfo& station, int column)
{
    // StationValue would give 0 for a bad column; the text guard gives an empty cell there instead
    // of "0".
    if (column < 0 || column >= StationColumnCount)
        return {};
    return QString::number(StationValue(station, column));
}

int CompareStations(const TFloorInfo* a, const TFloorInfo* b, int column, TSortOrder order)
{
    if (a == nullptr || b == nullptr || order == TSortOrder::soNone)
        return 0;
    const int result = TListViewSort::CompareInteger(StationValue(*a, column), StationValue(*b, column));
    return order == TSortOrder::soUp ? -result : result;
}

int CompareStationRows(const TFloorInfo* a, const TFloorInfo* b, int column, TSortOrder order)
{
    // Because a and b are swapped, soDown sorts the values descending. For example, on column 0
    // station 7 gets a negative result against station 2 and lands in an earlier row.
    int result = CompareStations(b, a, column, order);
    if (result == 0)
        result = CompareStations(b, a, static_cast<int>(TStationColumn::Station), order);
    return result;
}

}  // namespace zentaro
