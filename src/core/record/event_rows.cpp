/*
 * Turns a record's events and the engine's error code table into the rows of the event list and
 * the error code options table. ErrorCodeOf is the one path from an error value to a table entry.
 * The filter, the card code cell, the occurrence counts and the visibility check all go through
 * it, so they agree on which entry a value belongs to. Station and error number cells read the
 * card state at the event's sample through EventState. TEventOrder ranks the captions once per
 * byte value so that sorting compares integers, and FilterEvents likewise resolves visibility per
 * byte value before it scans the events.
 */
#include "core/record/event_rows.h"

#include "core/base/compare_values.h"

#include <algorithm>

namespace zentaro {

const TErrorCode* ErrorCodeOf(const TErrorCodeList& codes, int error)
{
    // An empty table has no fallback entry, so every caller must be ready for nullptr.
    if (codes.Count() == 0)
        return nullptr;
    if (error >= 0 && error < LiftDeviceErrorCount) {
        if (const TErrorCode* entry = codes.Lookup(static_cast<TLiftDeviceError>(error)))
            return entry;
    }
    // Values outside the enumeration, and kinds Lookup does not find, fall back to the first
    // entry, so a non-empty table always yields an entry.
    return &codes[0];
}

TErrorCode* ErrorCodeOf(TErrorCodeList& codes, int error)
{
    // Shares the lookup with the const overload; casting the result back is sound because codes
    // itself is not const here.
    return const_cast<TErrorCode*>(ErrorCodeOf(static_cast<const TErrorCodeList&>(codes), error));
}

const TCardState* EventState(const TMonitoringLog& log, const TDeviceEvent& event)
{
    const TTimeSampleList& samples = log.TimeSamples();
    // Index 0 and indexes at or past the count both give no state, so the Station and ErrorNumber
    // cells stay empty for such events.
    if (event.TimeIndex <= 0 || event.TimeIndex >= samples.Count())
        return nullptr;
    return samples[event.TimeIndex].CardState();
}

bool EventListed(const TErrorCodeList& codes, const TDeviceEvent& event)
{
    const TErrorCode* entry = ErrorCodeOf(codes, event.Error);
    return entry != nullptr && entry->VisibleInList;
}

void ReserveForInsert(std::vector<const void*>& list, std::size_t extra)
{
    // Example: 1000 items plus extra 10 need 1010; with a smaller capacity the reserve is 1010 +
    // 126 + 64 = 1200.
    const std::size_t needed = list.size() + extra;
    if (list.capacity() >= needed)
        return;
    // An eighth more instead of the vector's doubling: a million rows must
    // not cost sixteen bytes each.
    list.reserve(needed + needed / 8 + 64);
}

void FilterEvents(const TMonitoringLog& log, const TErrorCodeList& codes, std::vector<const void*>& list)
{
    const auto& events = log.Events();
    // Example: 800 events want 800 + 100 + 64 = 964 slots.
    const std::size_t wanted = events.size() + events.size() / 8 + 64;
    // A fresh vector replaces the list when it is too small for every event or more than twice the
    // wanted size, so a list left from a longer record gives its memory back; otherwise clear
    // keeps the capacity.
    if (list.capacity() < events.size() || list.capacity() > 2 * wanted) {
        std::vector<const void*> fresh;
        fresh.reserve(wanted);
        list.swap(fresh);
    } else {
        list.clear();
    }
    // The lookup is per kind; a record holds few kinds and many events.
    std::array<bool, 256> listed{};
    // All 256 byte values are resolved, not only the enumerated kinds, so any stored byte finds
    // its answer; out-of-range values follow the first entry.
    for (int error = 0; error < 256; ++error) {
        const TErrorCode* entry = ErrorCodeOf(codes, error);
        listed[static_cast<std::size_t>(error)] = entry != nullptr && entry->VisibleInList;
    }
    for (const auto& event : events)
        if (listed[static_cast<std::uint8_t>(event->Error)])
            list.push_back(event.get());
}

std::string EventText(const TMonitoringLog& log, const TErrorCodeList& codes, const TDeviceEvent& event,
                      TEventColumn column, const TEventTimeText& timeText)
{
    switch (column) {
    case TEventColumn::Time:
        // Without a formatter the time cell is empty.
        return timeText ? timeText(event.Time) : std::string();
    case TEventColumn::Station: {
        const TCardState* state = EventState(log, event);
        return state == nullptr ? std::string() : std::to_string(state->Position.Floor);
    }
    case TEventColumn::CardCode: {
        const TErrorCode* entry = ErrorCodeOf(codes, event.Error);
        return entry == nullptr ? std::string() : std::to_string(entry->CardCode);
    }
    case TEventColumn::Caption:
        // The caption comes from the table's CaptionOf, not from the entry ErrorCodeOf resolves.
        return codes.CaptionOf(event.Error);
    case TEventColumn::ErrorNumber: {
        const TCardState* state = EventState(log, event);
        return state == nullptr ? std::string() : std::to_string(state->ErrorNumber);
    }
    }
    return {};
}

std::int32_t EventStationKey(const TMonitoringLog& log, const TDeviceEvent& event)
{
    const TCardState* state = EventState(log, event);
    return state == nullptr ? -1 : state->Position.Floor;
}

std::int32_t EventErrorNumberKey(const TMonitoringLog& log, const TDeviceEvent& event)
{
    const TCardState* state = EventState(log, event);
    return state == nullptr ? -1 : state->ErrorNumber;
}

TEventOrder::TEventOrder(const TErrorCodeList& codes, const TTextCompare& compareText)
{
    // Collates the table's few distinct captions, not one per error value.
    std::array<std::string, 256> captions;
    std::vector<std::string> distinct;
    for (std::size_t error = 0; error < captions.size(); ++error) {
        captions[error] = codes.CaptionOf(static_cast<int>(error));
        if (std::find(distinct.begin(), distinct.end(), captions[error]) == distinct.end())
            distinct.push_back(captions[error]);
    }
    // A stable sort keeps captions that compareText ranks equal in first-seen order; only their
    // shared rank matters afterwards.
    std::stable_sort(distinct.begin(), distinct.end(),
                     [&](const std::string& a, const std::string& b) { return compareText(a, b) < 0; });
    // Captions equal as texts share a rank.
    std::vector<std::int16_t> ranks(distinct.size(), 0);
    // Example: sorted captions "Door", "door", "Motor" under a case-blind compareText give ranks
    // 0, 0, 1.
    for (std::size_t i = 1; i < distinct.size(); ++i)
        ranks[i] = static_cast<std::int16_t>(ranks[i - 1] + (compareText(distinct[i - 1], distinct[i]) != 0 ? 1 : 0));
    for (std::size_t error = 0; error < captions.size(); ++error) {
        // Exact string equality finds each caption's slot, since every caption was added to
        // distinct in the first loop.
        const auto at = std::find(distinct.begin(), distinct.end(), captions[error]);
        FCaptionRank[error] = ranks[static_cast<std::size_t>(at - distinct.begin())];
    }
}

int TEventOrder::CompareKey(const TMonitoringLog& log, const TDeviceEvent& a, const TDeviceEvent& b,
                            TEventColumn column) const
{
    switch (column) {
    case TEventColumn::Time:
        return CompareValues(a.Time, b.Time);
    case TEventColumn::Station:
        return CompareValues(EventStationKey(log, a), EventStationKey(log, b));
    case TEventColumn::CardCode:
        // Compares the stored kind numbers, so two kinds that share a card code still sort apart.
        return CompareValues(static_cast<int>(a.Error), static_cast<int>(b.Error));
    case TEventColumn::Caption:
        // The uint8 cast picks the rank by stored byte, the same way the constructor filled the
        // table.
        return CompareValues(FCaptionRank[static_cast<std::uint8_t>(a.Error)],
                             FCaptionRank[static_cast<std::uint8_t>(b.Error)]);
    case TEventColumn::ErrorNumber:
        return CompareValues(EventErrorNumberKey(log, a), EventErrorNumberKey(log, b));
    }
    return 0;
}

void CountOccurrences(TErrorCodeList& codes, const TMonitoringLog* log)
{
    // Counts are reset before the null check, so a null log leaves every count at zero.
    for (std::size_t i = 0; i < codes.Count(); ++i)
        codes[i].Occurence = 0;
    if (log == nullptr || codes.Count() == 0)
        return;
    std::array<std::int32_t, 256> counts{};
    // Tallied per byte first and then added to the resolved entry, so values that fall back to the
    // same entry add up there.
    for (const auto& event : log->Events())
        ++counts[static_cast<std::uint8_t>(event->Error)];
    for (int error = 0; error < 256; ++error)
        if (counts[static_cast<std::size_t>(error)] != 0)
            ErrorCodeOf(codes, error)->Occurence += counts[static_cast<std::size_t>(error)];
}

std::string ErrorCodeText(const TErrorCode& code, TErrorCodeColumn column)
{
    switch (column) {
    case TErrorCodeColumn::Visible:
        return {};
    case TErrorCodeColumn::CardCode:
        return std::to_string(code.CardCode);
    case TErrorCodeColumn::Occurence:
        return std::to_string(code.Occurence);
    case TErrorCodeColumn::Caption:
        return code.Caption;
    }
    return {};
}

int CompareErrorCodes(const TErrorCode& a, const TErrorCode& b, TErrorCodeColumn column,
                      const TTextCompare& compareText)
{
    int result = 0;
    switch (column) {
    case TErrorCodeColumn::Visible:
        result = CompareValues(a.VisibleInList, b.VisibleInList);
        break;
    case TErrorCodeColumn::CardCode:
        // No comparison of its own: the card code tie-break below does the work.
        break;
    case TErrorCodeColumn::Occurence:
        result = CompareValues(a.Occurence, b.Occurence);
        break;
    case TErrorCodeColumn::Caption:
        result = compareText(a.Caption, b.Caption);
        break;
    }
    if (result == 0)
        result = CompareValues(a.CardCode, b.CardCode);
    // After the card code, Index breaks the remaining ties, so equal rows keep a fixed order.
    if (result == 0)
        result = CompareValues(static_cast<int>(a.Index), static_cast<int>(b.Index));
    return result;
}

}  // namespace zentaro
