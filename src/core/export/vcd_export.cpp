#include "core/export/vcd_export.h"

#include "core/base/job_progress.h"
#include "core/card/error_codes.h"
#include "core/card/signal_access.h"
#include "core/card/signal_catalogue.h"
#include "core/export/export_file.h"
#include "core/format/ole_date.h"
#include "core/record/monitoring_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace zentaro {

namespace {

// The text is handed to the file in pieces of about this size.
constexpr std::size_t FlushSize = std::size_t{1} << 20;

// Width of the machine state, the card error number and the event kind.
constexpr int ByteWidth = 8;

constexpr const char* TopScope = "zentaro";
constexpr const char* EventScope = "udalosti";
constexpr const char* EventVariable = "udalost";
// Names of the two variables that are always there, when the catalogue has
// no signal for them at all.
constexpr const char* MachineStateCaption = "Stav automatu";
constexpr const char* ErrorNumberCaption = "Chybové číslo karty";

constexpr const char* GroupCaptions[CardStateGroupCount] = {
    "Ostatní",                 // sgOther
    "Poloha",                  // sgPosition
    "Bezpečnostní obvody",     // sgSafetryCircuit
    "Provozní signalizace",    // sgOperationSignalisation
    "Signalizace kabiny",      // sgCabinSignalization
    "Reléové výstupy",         // sgReleOutputs
    "Info LED",                // sgInfoLed
    "Kabinové volby",          // sgCabinChoices
    "Potvrzené volby nahoru",  // sgExternalChoicesUpward
    "Potvrzené volby dolů",    // sgExternalChoicesDownward
};

// The ASCII letter of a Czech letter given by its code point, 0 for any other.
char CzechLetter(char32_t c)
{
    switch (c) {
    case U'á': return 'a';
    case U'č': return 'c';
    case U'ď': return 'd';
    case U'é': return 'e';
    case U'ě': return 'e';
    case U'í': return 'i';
    case U'ň': return 'n';
    case U'ó': return 'o';
    case U'ř': return 'r';
    case U'š': return 's';
    case U'ť': return 't';
    case U'ú': return 'u';
    case U'ů': return 'u';
    case U'ý': return 'y';
    case U'ž': return 'z';
    case U'Á': return 'A';
    case U'Č': return 'C';
    case U'Ď': return 'D';
    case U'É': return 'E';
    case U'Ě': return 'E';
    case U'Í': return 'I';
    case U'Ň': return 'N';
    case U'Ó': return 'O';
    case U'Ř': return 'R';
    case U'Š': return 'S';
    case U'Ť': return 'T';
    case U'Ú': return 'U';
    case U'Ů': return 'U';
    case U'Ý': return 'Y';
    case U'Ž': return 'Z';
    default: return 0;
    }
}

// Decodes one UTF-8 character at text[i] and moves i past it; a malformed
// byte is taken alone, as the character of its value.
char32_t NextCodePoint(std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    int more = 0;
    char32_t c = lead;
    if (lead >= 0xC0 && lead < 0xE0) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        more = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        more = 3;
        c = lead & 0x07;
    }
    if (more == 0 || i + static_cast<std::size_t>(more) >= text.size()) {
        ++i;
        return lead;
    }
    for (int k = 1; k <= more; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(more) + 1;
    return c;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every Czech text reaches the dump through here, as the dump stays ASCII: a
// viewer may refuse the whole file for one byte above 0x7F, even in a
// comment. Czech letters lose their accents, control characters become
// spaces, any other character becomes '?'.
std::string AsciiText(std::string_view text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c < 0x20)
            ascii.push_back(' ');
        else if (c < 0x7F)
            ascii.push_back(static_cast<char>(c));
        else if (const char letter = CzechLetter(c); letter != 0)
            ascii.push_back(letter);
        else
            ascii.push_back('?');
    }
    return ascii;
}

// A name not yet in taken: name itself, else name_2, name_3, ...
std::string UniqueName(const std::string& name, std::set<std::string>& taken)
{
    std::string result = name;
    for (int n = 2; taken.count(result) != 0; ++n)
        result = name + "_" + std::to_string(n);
    taken.insert(result);
    return result;
}

// The identifier code of the variable number index: printable ASCII '!'..'~'
// in base 94, the shortest first.
std::string IdentifierCode(std::size_t index)
{
    std::string code;
    do {
        code.push_back(static_cast<char>('!' + index % 94));
        index /= 94;
    } while (index-- > 0);
    return code;
}

// "2026-12-13 10:00:00.000"
std::string DateTimeText(TDateTime time)
{
    const TDateTimeParts t = DecodeDateTime(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second, t.MilliSecond);
    return text;
}

// Text for a comment: a '$' could end it early.
std::string CommentText(std::string_view text)
{
    std::string ascii = AsciiText(text);
    std::replace(ascii.begin(), ascii.end(), '$', ' ');
    return ascii;
}

struct TVariable {
    std::string Name;
    std::string Code;  // the identifier code
    int Width = 1;
    std::uint8_t Mask = 1;
    TSignalAccess Access;
};

struct TScope {
    std::string Name;
    std::vector<std::size_t> Variables;  // into the variable list
};

// The text of the dump being built, handed to the file in pieces.
class TVcdWriter {
public:
    explicit TVcdWriter(TExportFile& file) : FFile(file) { FText.reserve(FlushSize + 4096); }

    std::string& Text() { return FText; }
    void FlushIfFull()
    {
        if (FText.size() >= FlushSize)
            Flush();
    }
    void Flush()
    {
        if (!FText.empty())
            FFile.Write(FText);
        FText.clear();
    }

    void Time(std::int64_t time)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, time).ptr;
        FText.push_back('#');
        FText.append(digits, end);
        FText.push_back('\n');
    }
    // "0!" for one bit, "b00101 !" for a vector (always the full width).
    void Value(const TVariable& variable, std::uint8_t value)
    {
        if (variable.Width == 1) {
            FText.push_back(static_cast<char>('0' + (value & 1)));
        } else {
            char bits[ByteWidth + 2];
            bits[0] = 'b';
            for (int k = 0; k < variable.Width; ++k)
                bits[1 + k] = static_cast<char>('0' + ((value >> (variable.Width - 1 - k)) & 1));
            bits[1 + variable.Width] = ' ';
            FText.append(bits, static_cast<std::size_t>(variable.Width) + 2);
        }
        FText.append(variable.Code);
        FText.push_back('\n');
    }
    void Unknown(const TVariable& variable)
    {
        FText.append(variable.Width == 1 ? "x" : "bx ");
        FText.append(variable.Code);
        FText.push_back('\n');
    }

private:
    TExportFile& FFile;
    std::string FText;
};

bool IsMachineState(TCardStateGroup group, TCardStateIndex index)
{
    return group == sgOther && index == siMachineState;
}
bool IsErrorNumber(TCardStateGroup group, TCardStateIndex index) { return group == sgOther && index == siErrorCode; }

// True when the card state has a value for the signal (a custom catalogue may
// name a state its group does not list).
bool Readable(TCardStateGroup group, TCardStateIndex index) { return TSignalSlots::Of(group, index) >= 0; }

// The variables of a dump: the chosen catalogue signals grouped in scopes by
// their catalogue group, the machine state and the error number always among
// them, and the event variable last.
struct TLayout {
    std::vector<TVariable> Signals;
    std::vector<TScope> Scopes;  // the groups that have variables, in group order
    TVariable Event;
};

TLayout MakeLayout(const TCardOneStateList& catalogue, bool allSignals)
{
    struct TChosen {
        std::string Caption;
        int Width;
        TCardStateGroup Group;
        TCardStateIndex Index;
    };
    std::vector<TChosen> chosen;
    bool machineState = false;
    bool errorNumber = false;
    for (const auto& item : catalogue) {
        const TCardOneState& signal = *item;
        const bool machine = IsMachineState(signal.StateGroup, signal.StateIndex) && !machineState;
        const bool error = IsErrorNumber(signal.StateGroup, signal.StateIndex) && !errorNumber;
        if (!(allSignals || signal.Enable || machine || error) || !Readable(signal.StateGroup, signal.StateIndex))
            continue;
        machineState = machineState || machine;
        errorNumber = errorNumber || error;
        const bool byte = IsMachineState(signal.StateGroup, signal.StateIndex) ||
                          IsErrorNumber(signal.StateGroup, signal.StateIndex);
        chosen.push_back({signal.Caption, byte ? ByteWidth : VcdWidth(signal.StateCount), signal.StateGroup,
                          signal.StateIndex});
    }
    if (!machineState)
        chosen.push_back({MachineStateCaption, ByteWidth, sgOther, siMachineState});
    if (!errorNumber)
        chosen.push_back({ErrorNumberCaption, ByteWidth, sgOther, siErrorCode});

    TLayout layout;
    for (int group = 0; group < CardStateGroupCount; ++group) {
        TScope scope;
        scope.Name = VcdIdentifier(GroupCaptions[group]);
        std::set<std::string> taken;
        for (const TChosen& c : chosen) {
            if (c.Group != group)
                continue;
            TVariable variable;
            variable.Name = UniqueName(VcdIdentifier(c.Caption), taken);
            variable.Width = c.Width;
            variable.Mask = static_cast<std::uint8_t>((1u << c.Width) - 1u);
            variable.Access = TSignalAccess::Of(c.Group, c.Index);
            scope.Variables.push_back(layout.Signals.size());
            layout.Signals.push_back(std::move(variable));
        }
        if (!scope.Variables.empty())
            layout.Scopes.push_back(std::move(scope));
    }
    // Identifier codes in the order of declaration.
    std::size_t code = 0;
    for (const TScope& scope : layout.Scopes)
        for (std::size_t index : scope.Variables)
            layout.Signals[index].Code = IdentifierCode(code++);
    layout.Event.Name = EventVariable;
    layout.Event.Width = ByteWidth;
    layout.Event.Mask = 0xFF;
    layout.Event.Code = IdentifierCode(code);
    return layout;
}

void WriteDeclaration(std::string& text, const TVariable& variable)
{
    text += "$var wire " + std::to_string(variable.Width) + " " + variable.Code + " " + variable.Name;
    if (variable.Width > 1)
        text += " [" + std::to_string(variable.Width - 1) + ":0]";
    text += " $end\n";
}

void WriteHeader(std::string& text, const TExportSource& source, const TLayout& layout,
                 const std::vector<const TDeviceEvent*>& events)
{
    const TTimeSampleList& samples = source.Log.TimeSamples();
    const std::string start = samples.Empty() ? CommentText("(prázdný záznam)") : DateTimeText(samples[0].Time);
    text += "$date " + start + " $end\n";
    text += "$comment " + CommentText("Začátek záznamu: ") + start + " $end\n";
    text += "$version Zentaro $end\n";
    text += "$timescale 1ms $end\n";
    // The kinds the event variable takes in this record.
    std::set<int> kinds;
    for (const TDeviceEvent* event : events)
        kinds.insert(static_cast<int>(event->Error));
    for (int kind : kinds)
        text += "$comment " + std::string(EventVariable) + " " + std::to_string(kind) + " = " +
                CommentText(source.Codes.CaptionOf(kind)) + " $end\n";
    text += std::string("$scope module ") + TopScope + " $end\n";
    for (const TScope& scope : layout.Scopes) {
        text += "$scope module " + scope.Name + " $end\n";
        for (std::size_t index : scope.Variables)
            WriteDeclaration(text, layout.Signals[index]);
        text += "$upscope $end\n";
    }
    text += std::string("$scope module ") + EventScope + " $end\n";
    WriteDeclaration(text, layout.Event);
    text += "$upscope $end\n";
    text += "$upscope $end\n";
    text += "$enddefinitions $end\n";
}

}  // namespace

int VcdWidth(int stateCount)
{
    int width = 1;
    while (width < ByteWidth && (1 << width) < stateCount)
        ++width;
    return width;
}

const char* VcdGroupCaption(TCardStateGroup group)
{
    return group < CardStateGroupCount ? GroupCaptions[group] : GroupCaptions[sgOther];
}

std::string VcdIdentifier(std::string_view caption)
{
    std::string name;
    name.reserve(caption.size());
    for (char ascii : AsciiText(caption)) {
        if (!IsNameChar(ascii))
            ascii = '_';
        if (ascii == '_' && (name.empty() || name.back() == '_'))
            continue;  // no leading '_' and no runs
        name.push_back(ascii);
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    if (name.empty())
        return "signal";
    if (name[0] >= '0' && name[0] <= '9')
        name.insert(name.begin(), '_');
    return name;
}

bool WriteVcd(const TExportSource& source, bool allSignals, TExportFile& file, TJobProgress* job)
{
    if (job != nullptr && job->GetTerminate())
        return false;
    const TTimeSampleList& samples = source.Log.TimeSamples();
    const int count = samples.Count();
    const TLayout layout = MakeLayout(source.Signals, allSignals);

    // The events that name a sample of the record, in sample order.
    std::vector<const TDeviceEvent*> events;
    for (const auto& event : source.Log.Events())
        if (event->TimeIndex >= 0 && event->TimeIndex < count)
            events.push_back(event.get());
    std::stable_sort(events.begin(), events.end(),
                     [](const TDeviceEvent* a, const TDeviceEvent* b) { return a->TimeIndex < b->TimeIndex; });

    TVcdWriter out(file);
    std::string& text = out.Text();
    WriteHeader(text, source, layout, events);

    const std::vector<TVariable>& signals = layout.Signals;
    const TVariable& eventVariable = layout.Event;
    if (count == 0) {
        text += "#0\n$dumpvars\n";
        for (const TVariable& variable : signals)
            out.Unknown(variable);
        out.Value(eventVariable, 0);
        text += "$end\n";
        out.Flush();
        return true;
    }

    // The values last written, one per signal.
    std::vector<std::uint8_t> last(signals.size());
    std::size_t nextEvent = 0;
    std::uint8_t eventValue = 0;
    bool eventPending = false;  // an event is shown and waits for a later time to go back to 0
    std::int64_t eventTime = 0;

    const TDateTime firstTime = samples[0].Time;
    TDateTime latest = firstTime;  // the latest sample time so far: time never goes back
    std::int64_t written = 0;      // the time of the last "#" line

    // The first sample: every value.
    text += "#0\n$dumpvars\n";
    {
        const TCardState& state = *samples[0].CardState();
        for (std::size_t k = 0; k < signals.size(); ++k) {
            last[k] = static_cast<std::uint8_t>(signals[k].Access.Read(state) & signals[k].Mask);
            out.Value(signals[k], last[k]);
        }
        if (nextEvent < events.size() && events[nextEvent]->TimeIndex == 0) {
            eventValue = static_cast<std::uint8_t>(events[nextEvent]->Error);
            eventPending = true;
            ++nextEvent;
        }
        out.Value(eventVariable, eventValue);
        text += "$end\n";
        // Further events of the first sample, in order: readers keep the last.
        for (; nextEvent < events.size() && events[nextEvent]->TimeIndex == 0; ++nextEvent) {
            eventValue = static_cast<std::uint8_t>(events[nextEvent]->Error);
            out.Value(eventVariable, eventValue);
        }
    }

    int nextEventIndex = nextEvent < events.size() ? events[nextEvent]->TimeIndex : -1;

    // The signals by the 8-byte piece of the state they are read from (a
    // mask that spans two pieces is in both); those read through GetStates
    // are looked at on every change.
    std::vector<std::vector<std::uint32_t>> chunks(StatePieceCount);
    std::vector<std::uint32_t> unmapped;
    for (std::uint32_t k = 0; k < signals.size(); ++k) {
        const TSignalAccess& access = signals[k].Access;
        if (!access.Direct()) {
            unmapped.push_back(k);
            continue;
        }
        for (std::size_t c = access.FirstPiece(); c <= access.LastPiece(); ++c)
            chunks[c].push_back(k);
    }
    static_assert((ExportSamplesPerReport & (ExportSamplesPerReport - 1)) == 0, "a power of two: tested by a mask");
    std::vector<std::uint32_t> changes(signals.size());
    const TCardState* previous = samples[0].CardState();
    for (int i = 1; i < count; ++i) {
        if ((i & (ExportSamplesPerReport - 1)) == 0 && job != nullptr) {
            job->SetProgress(static_cast<double>(i) / count);
            if (job->GetTerminate())
                return false;
        }
        const TTimeSample& sample = samples[i];
        if (sample.Time > latest)
            latest = sample.Time;
        const bool hasEvent = i == nextEventIndex;
        if (!sample.Change() && !hasEvent && !eventPending)
            continue;

        // Milliseconds since the first sample, rounded to the nearest.
        const auto time =
            static_cast<std::int64_t>(std::llround((latest - firstTime) * static_cast<double>(MSecsPerDay)));
        auto stamp = [&] {
            if (time != written) {
                out.Time(time);
                written = time;
            }
        };
        if (sample.Change()) {
            const TCardState* state = sample.CardState();
            int changed = 0;
            auto take = [&](std::uint32_t k, std::uint8_t value) {
                if (value != last[k]) {
                    last[k] = value;
                    changes[static_cast<std::size_t>(changed++)] = k;
                }
            };
            // Only the signals in the 8-byte pieces that differ from the
            // state before can have changed.
            for (std::size_t c = 0; c < chunks.size(); ++c) {
                if (StatePiece(*state, c) == StatePiece(*previous, c))
                    continue;
                for (std::uint32_t k : chunks[c])
                    take(k, static_cast<std::uint8_t>(signals[k].Access.Read(*state) & signals[k].Mask));
            }
            for (std::uint32_t k : unmapped)
                take(k, static_cast<std::uint8_t>(signals[k].Access.Read(*state) & signals[k].Mask));
            previous = state;
            if (changed > 0) {
                // In the order of declaration.
                std::sort(changes.begin(), changes.begin() + changed);
                stamp();
                for (int n = 0; n < changed; ++n) {
                    const std::uint32_t k = changes[static_cast<std::size_t>(n)];
                    out.Value(signals[k], last[k]);
                }
            }
        }
        if (hasEvent) {
            for (; nextEvent < events.size() && events[nextEvent]->TimeIndex == i; ++nextEvent) {
                eventValue = static_cast<std::uint8_t>(events[nextEvent]->Error);
                stamp();
                out.Value(eventVariable, eventValue);
            }
            nextEventIndex = nextEvent < events.size() ? events[nextEvent]->TimeIndex : -1;
            eventPending = true;
            eventTime = time;
        } else if (eventPending && time > eventTime) {
            // The next sample at a later time: the event is over.
            eventPending = false;
            if (eventValue != 0) {
                eventValue = 0;
                stamp();
                out.Value(eventVariable, 0);
            }
        }
        out.FlushIfFull();
    }
    out.Flush();
    if (job != nullptr)
        job->SetProgress(1.0);
    return true;
}

}  // namespace zentaro
