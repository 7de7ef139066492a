#pragma once

#include "core/card/card_state.h"
#include "core/card/error_codes.h"
#include "core/format/ole_date.h"
#include "core/record/device_event.h"
#include "core/record/monitoring_log.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace zentaro {

// What the event list and the event options tables show, apart from their
// widgets: cell texts, the event filter, sort keys and comparisons, and the
// occurrence counts; the events export writes the same cells. Collation and
// date formats belong to the toolkit, so the callers supply them.
// Thread: the thread that reads the record (the main thread for the tables).

struct TEventTableColumnInfo {
    const char* Caption;
    int Width;  // pixels
};

enum class TEventColumn : int { Time, Station, CardCode, Caption, ErrorNumber };
inline constexpr TEventTableColumnInfo EventListColumns[] = {
    {"Čas", 120}, {"Stanice", 50}, {"Kód v kartě", 50}, {"Označení", 450}, {"Kód komunikace", 50},
};
inline constexpr int EventListColumnCount = static_cast<int>(std::size(EventListColumns));

enum class TErrorCodeColumn : int { Visible, CardCode, Occurence, Caption };
inline constexpr TEventTableColumnInfo ErrorCodeOptionsColumns[] = {
    {"Zobrazení", 30}, {"Kód v kartě", 50}, {"Výskytů", 50}, {"Označení", 200},
};
inline constexpr int ErrorCodeOptionsColumnCount = static_cast<int>(std::size(ErrorCodeOptionsColumns));

// Text order of the user's locale: negative, 0 or positive.
using TTextCompare = std::function<int(const std::string&, const std::string&)>;
// An event's time as the user reads it.
using TEventTimeText = std::function<std::string(TDateTime)>;

// The entry an error value resolves to: its own, the msNone entry for kinds
// without one, the first entry for values outside the enumeration; nullptr
// for an empty table.
const TErrorCode* ErrorCodeOf(const TErrorCodeList& codes, int error);
TErrorCode* ErrorCodeOf(TErrorCodeList& codes, int error);

// The card state at an event's sample, or nullptr when TimeIndex is not
// strictly between 0 and the sample count (the first sample has no history,
// and an event may be recorded just before its sample arrives).
const TCardState* EventState(const TMonitoringLog& log, const TDeviceEvent& event);

// The event list shows the event: its kind's entry is switched on.
bool EventListed(const TErrorCodeList& codes, const TDeviceEvent& event);

// Replaces list by the listed events of log, in record order. Capacity is
// kept a little above the record's event count, so that events arriving
// while recording rarely reallocate it and it never doubles.
void FilterEvents(const TMonitoringLog& log, const TErrorCodeList& codes, std::vector<const void*>& list);
// Makes room for extra more items the same way.
void ReserveForInsert(std::vector<const void*>& list, std::size_t extra);

std::string EventText(const TMonitoringLog& log, const TErrorCodeList& codes, const TDeviceEvent& event,
                      TEventColumn column, const TEventTimeText& timeText);

// Sort key of the station and error number columns: the value at the
// event's sample, -1 when the cell is empty, so that empty cells order
// before every value and the order stays a strict weak ordering.
std::int32_t EventStationKey(const TMonitoringLog& log, const TDeviceEvent& event);
std::int32_t EventErrorNumberKey(const TMonitoringLog& log, const TDeviceEvent& event);

// The ascending order of events by a column. The description column compares
// the captions of the kinds as texts; the ranks of the captions are taken
// once, so that a million events sort without a million collations.
// Construct anew when the table's captions or the collation change.
class TEventOrder {
public:
    TEventOrder() { FCaptionRank.fill(0); }
    TEventOrder(const TErrorCodeList& codes, const TTextCompare& compareText);

    // The column's own key: negative, 0 or positive. Time compares
    // chronologically, the card code column by kind number (not by the card
    // code it shows).
    int CompareKey(const TMonitoringLog& log, const TDeviceEvent& a, const TDeviceEvent& b,
                   TEventColumn column) const;
    // The key, then time, then sample index: events of one kind or station
    // read in time order, and equal keys keep their places across refills.
    int Compare(const TMonitoringLog& log, const TDeviceEvent& a, const TDeviceEvent& b, TEventColumn column) const
    {
        int result = CompareKey(log, a, b, column);
        if (result == 0 && column != TEventColumn::Time)
            result = CompareKey(log, a, b, TEventColumn::Time);
        if (result == 0)
            result = a.TimeIndex < b.TimeIndex ? -1 : (a.TimeIndex > b.TimeIndex ? 1 : 0);
        return result;
    }

private:
    // By stored error value: record files and the enumeration are bytes.
    std::array<std::int16_t, 256> FCaptionRank;
};

// Sets Occurence of every entry to the number of events of log (nullptr:
// none) that resolve to it, hidden kinds included.
void CountOccurrences(TErrorCodeList& codes, const TMonitoringLog* log);

// The visibility column has no text: its check box says it.
std::string ErrorCodeText(const TErrorCode& code, TErrorCodeColumn column);
// Ascending order by a column: hidden before shown, card code, occurrences,
// caption as text; equal values by card code, so that the table reads the
// same after every refill.
int CompareErrorCodes(const TErrorCode& a, const TErrorCode& b, TErrorCodeColumn column,
                      const TTextCompare& compareText);

}  // namespace zentaro
