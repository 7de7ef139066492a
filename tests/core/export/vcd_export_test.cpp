/*
 * Covers the VCD writer from end to end: the header, with one comment per event kind present; then
 * the variables, grouped in one scope per signal group; then an event variable; then the $dumpvars
 * block of first values; then time lines written only where some value changes. Identifiers are
 * single characters given out from '!' upward in the order the scopes write them. Captions are
 * reduced to ASCII, and the name and width helpers are tested on their own. ExportRecord writes
 * the same text to the named file; when it is stopped or fails, the old file stays and no
 * temporary is left.
 */
#include "core/export/vcd_export.h"

#include "core/base/job_progress.h"
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/export/export_file.h"
#include "core/export/record_export.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"

#include "../record/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace zentaro {
namespace {

using test::TempDir;

const TDateTime Start = EncodeDateTime({2026, 12, 13, 10, 0, 0, 0});

// Allows a fraction of a millisecond, so At(200.4) falls in the same millisecond as At(200).
TDateTime At(double ms) { return Start + ms / static_cast<double>(MSecsPerDay); }

std::string ReadText(const std::string& path)
{
    const test::Bytes bytes = test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Four signals: two switched on, the machine state and a door seal switched
// off; no error number, so the export adds one.
void SmallCatalogue(TCardOneStateList& list)
{
    // Stanice's 24 values need 5 bits (VcdWidth(24) is 5), giving "[4:0]" in the expected header.
    list.AddItem(1, "Stanice", dsNumber, true, sgPosition, siFloor, 24, 0, sdInternal, "");
    list.AddItem(2, "Bezpečnostní obvod", dsFill, true, sgSafetryCircuit, siMainSafetryCircuit, 2, 0, sdInput, "");
    list.AddItem(3, "Šachetní uzávěry", dsFill, false, sgSafetryCircuit, siDoorSeals, 2, 0, sdInput, "");
    list.AddItem(4, "Stav automatu", dsFill, false, sgOther, siMachineState, 26, 0, sdInternal, "");
}

// Samples chosen to show each rule: an unchanged sample, two samples in one
// millisecond, a five-minute gap, two events on one sample, a change that
// changes no value and a clock set back.
void SmallRecord(TMonitoringLog& log)
{
    TCardState state;
    state.Position.Floor = 2;
    state.SafetyCircuit.Main = true;
    state.MachineState = 3;
    log.AppendChange(At(0), state);          // 0
    log.AppendUnchanged(At(100));            // 1: nothing written
    state.Position.Floor = 3;
    log.AppendChange(At(200), state);        // 2: #200
    state.SafetyCircuit.Main = false;
    log.AppendChange(At(200.4), state);      // 3: the same millisecond, no new time line
    state.MachineState = 7;
    state.ErrorNumber = 12;
    log.AppendChange(At(300200), state);     // 4: after five minutes, with two events
    log.AddEvent(msSafetyCircuitError, 4, At(300200));
    log.AddEvent(msPhaseError, 4, At(300200));
    log.AppendUnchanged(At(300300));         // 5: the events end
    log.AppendChange(At(300400), state);     // 6: a change with equal values: nothing
    state.Position.Floor = 4;
    log.AppendChange(At(300350), state);     // 7: clock set back: stays at 300400
}

// The constructor fills the codes, the four-signal catalogue and the sample record before each
// test. Export writes out.vcd again on each call, replacing the last one.
struct Fixture : ::testing::Test {
    TempDir Dir;
    TMonitoringLog Log{Start};
    TCardOneStateList Signals;
    TErrorCodeList Codes;
    Fixture()
    {
        Codes.InitErrorCodes();
        SmallCatalogue(Signals);
        SmallRecord(Log);
    }
    TExportSource Source() const { return {Log, Signals, Codes}; }
    std::string Export(bool allSignals)
    {
        const std::string path = Dir.File("out.vcd");
        TExportFile file(path);
        EXPECT_TRUE(WriteVcd(Source(), allSignals, file, nullptr));
        file.Commit();
        return ReadText(path);
    }
};

using VcdExport = Fixture;

TEST_F(VcdExport, WritesHeaderAndOnlyChanges)
{
    // Identifiers: ! is the machine state, " the added error number, # the station, $ the main
    // safety circuit and % the event. Sample 3's "0$" falls under #200. At #300200 both events are
    // written in the order they were added, and the later one holds until #300300 sets the event
    // back to zero. Sample 6 changes no value and writes nothing. Sample 7's floor appears under
    // #300400.
    const std::string expected =
        "$date 2026-12-13 10:00:00.000 $end\n"
        "$comment Zacatek zaznamu: 2026-12-13 10:00:00.000 $end\n"
        "$version Zentaro $end\n"
        "$timescale 1ms $end\n"
        "$comment udalost 4 = Chyba fazi $end\n"
        "$comment udalost 5 = Chyba hlavniho bezpecnostniho obvodu $end\n"
        "$scope module zentaro $end\n"
        "$scope module Ostatni $end\n"
        "$var wire 8 ! Stav_automatu [7:0] $end\n"
        "$var wire 8 \" Chybove_cislo_karty [7:0] $end\n"
        "$upscope $end\n"
        "$scope module Poloha $end\n"
        "$var wire 5 # Stanice [4:0] $end\n"
        "$upscope $end\n"
        "$scope module Bezpecnostni_obvody $end\n"
        "$var wire 1 $ Bezpecnostni_obvod $end\n"
        "$upscope $end\n"
        "$scope module udalosti $end\n"
        "$var wire 8 % udalost [7:0] $end\n"
        "$upscope $end\n"
        "$upscope $end\n"
        "$enddefinitions $end\n"
        "#0\n"
        "$dumpvars\n"
        "b00000011 !\n"
        "b00000000 \"\n"
        "b00010 #\n"
        "1$\n"
        "b00000000 %\n"
        "$end\n"
        "#200\n"
        "b00011 #\n"
        "0$\n"
        "#300200\n"
        "b00000111 !\n"
        "b00001100 \"\n"
        "b00000101 %\n"
        "b00000100 %\n"
        "#300300\n"
        "b00000000 %\n"
        "#300400\n"
        "b00100 #\n";
    EXPECT_EQ(Export(false), expected);
}

TEST_F(VcdExport, AllSignalsAddsTheSwitchedOffOnes)
{
    const std::string all = Export(true);
    // With all signals, the switched-off door seals take identifier % with first value 0, and the
    // event moves to &.
    EXPECT_NE(all.find("$var wire 1 $ Bezpecnostni_obvod $end\n$var wire 1 % Sachetni_uzavery $end\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("$var wire 8 & udalost [7:0] $end"), std::string::npos) << all;
    EXPECT_NE(all.find("$dumpvars\nb00000011 !\nb00000000 \"\nb00010 #\n1$\n0%\nb00000000 &\n$end\n"),
              std::string::npos)
        << all;
    const std::string enabled = Export(false);
    EXPECT_EQ(enabled.find("Sachetni_uzavery"), std::string::npos);
}

TEST_F(VcdExport, MachineStateAndErrorNumberComeFromTheCatalogue)
{
    Signals.Clear();
    // Fills the signal list with the built-in catalogue in place of the small one.
    InitCustomStateView(Signals);
    const std::string text = Export(false);
    // "Stav automatu" is switched off in the built-in catalogue but is there,
    // as 8 bits; the error number is the catalogue's own signal.
    EXPECT_NE(text.find(" Stav_automatu [7:0] $end"), std::string::npos);
    EXPECT_NE(text.find(" Komunikacni_chybovy_kod [7:0] $end"), std::string::npos);
    EXPECT_EQ(text.find("Chybove_cislo_karty"), std::string::npos);
    // Switched off and neither of the two: left out.
    EXPECT_EQ(text.find("Skupinova_identifikace"), std::string::npos);
    EXPECT_NE(Export(true).find(" Skupinova_identifikace [1:0] $end"), std::string::npos);
    for (const char* scope : {"Ostatni", "Poloha", "Bezpecnostni_obvody", "Provozni_signalizace",
                              "Signalizace_kabiny", "Releove_vystupy", "Info_LED", "Kabinove_volby",
                              "Potvrzene_volby_nahoru", "Potvrzene_volby_dolu"})
        EXPECT_NE(text.find(std::string("$scope module ") + scope + " $end"), std::string::npos) << scope;
}

// "Nahoru!" loses its '!' and clashes with "Nahoru", so it becomes "Nahoru_2". The given
// "Nahoru_2" then clashes with that and becomes "Nahoru_2_2".
TEST_F(VcdExport, NamesAreUniqueWithinTheirScope)
{
    Signals.Clear();
    Signals.AddItem(1, "Nahoru", dsFill, true, sgReleOutputs, siUpward, 2, 0, sdOutput, "");
    Signals.AddItem(2, "Nahoru!", dsFill, true, sgReleOutputs, siDownward, 2, 0, sdOutput, "");
    Signals.AddItem(3, "Nahoru_2", dsFill, true, sgReleOutputs, siFast, 2, 0, sdOutput, "");
    Signals.AddItem(4, "Nahoru", dsFill, true, sgPosition, siUpDirection, 2, 0, sdInternal, "");
    const std::string text = Export(false);
    // The Poloha scope comes first and takes #, although its signal was added last; identifiers
    // follow the order of the scopes.
    EXPECT_NE(text.find("$scope module Releove_vystupy $end\n"
                        "$var wire 1 $ Nahoru $end\n"
                        "$var wire 1 % Nahoru_2 $end\n"
                        "$var wire 1 & Nahoru_2_2 $end\n"),
              std::string::npos)
        << text;
    // Another scope may use the same name.
    EXPECT_NE(text.find("$scope module Poloha $end\n$var wire 1 # Nahoru $end\n"), std::string::npos) << text;
}

// Viewers refuse a whole dump for one byte above 0x7F, in a comment too.
void ExpectAscii(const std::string& text)
{
    // A byte with its top bit set is the first byte that is not ASCII.
    const auto found = std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    EXPECT_TRUE(found == text.end()) << "byte " << (found - text.begin()) << " is not ASCII in\n" << text;
}

TEST_F(VcdExport, CaptionsAreWrittenInAscii)
{
    // Captions as a user may set them: Czech letters, characters that have no
    // ASCII letter, a line break and a '$' that must not end the comment.
    Codes.Lookup(msPhaseError)->Caption = "Výpadek fáze – L1\n$end";
    Codes.Lookup(msSafetyCircuitError)->Caption = "Přerušený bezpečnostní obvod ✓";
    Signals.AddItem(5, "Größe €", dsFill, true, sgReleOutputs, siGong, 2, 0, sdOutput, "");
    const std::string text = Export(true);
    ExpectAscii(text);
    // The en dash and the check mark become '?'. The line break and the '$' each become a space,
    // so "$end" cannot close the comment early.
    EXPECT_NE(text.find("$timescale 1ms $end\n"
                        "$comment udalost 4 = Vypadek faze ? L1  end $end\n"
                        "$comment udalost 5 = Preruseny bezpecnostni obvod ? $end\n"
                        "$scope module zentaro $end\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" Sachetni_uzavery $end\n"), std::string::npos) << text;
    // In names, "öß" becomes one underscore and " €" at the end is dropped.
    EXPECT_NE(text.find("$scope module Releove_vystupy $end\n$var wire 1 & Gr_e $end\n"), std::string::npos)
        << text;
}

TEST_F(VcdExport, BuiltInCaptionsAllHaveAsciiLetters)
{
    // Every built-in event kind on one sample, with every signal of the
    // built-in catalogue: all ASCII, and no character of a kind's caption
    // lacks an ASCII letter (it would show as '?').
    Signals.Clear();
    InitCustomStateView(Signals);
    TMonitoringLog log(Start);
    log.AppendChange(At(0), TCardState{});
    // One event of each kind, all on sample 0, so the header has one comment per kind.
    for (int kind = 0; kind < LiftDeviceErrorCount; ++kind)
        log.AddEvent(static_cast<TLiftDeviceError>(kind), 0, At(0));
    const std::string path = Dir.File("all.vcd");
    TExportFile file(path);
    ASSERT_TRUE(WriteVcd({log, Signals, Codes}, true, file, nullptr));
    file.Commit();
    const std::string text = ReadText(path);
    ExpectAscii(text);
    std::istringstream lines(text);
    int comments = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("$comment ")) {
            ++comments;
            EXPECT_EQ(line.find('?'), std::string::npos) << line;
        }
    }
    // One comment per event kind, plus the "Zacatek zaznamu" comment.
    EXPECT_EQ(comments, 1 + LiftDeviceErrorCount);
}

TEST(VcdIdentifier, MapsCaptionsToNamesEveryReaderAccepts)
{
    // Cases: diacritics are dropped, each run of other characters becomes one underscore, and
    // underscores at either end are trimmed. A leading digit gets an underscore in front, and a
    // name left empty becomes "signal".
    const std::pair<const char*, const char*> cases[] = {
        {"Bezpečnostní obvod", "Bezpecnostni_obvod"},
        {"Šachetní uzávěry", "Sachetni_uzavery"},
        {"Dveřní doteky", "Dverni_doteky"},
        {"Dveřní kontakty", "Dverni_kontakty"},
        {"Stanice", "Stanice"},
        {"Dolů", "Dolu"},
        {"Tlačítko 1,3", "Tlacitko_1_3"},
        {"Reference 24V", "Reference_24V"},
        {"Požární nebo prioritní jízda", "Pozarni_nebo_prioritni_jizda"},
        {"ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ áčďéěíňóřšťúůýž", "ACDEEINORSTUUYZ_acdeeinorstuuyz"},
        {"  --a  b--  ", "a_b"},
        {"24 V", "_24_V"},
        {"x__y", "x_y"},
        {"Größe µ", "Gr_e"},
        {"", "signal"},
        {"?!", "signal"},
        {"\xC5", "signal"},  // a cut UTF-8 sequence
    };
    for (const auto& [caption, name] : cases)
        EXPECT_EQ(VcdIdentifier(caption), name) << caption;
}

TEST(VcdWidth, IsJustWideEnough)
{
    // The bits needed for the values 0 to n - 1, at least 1 and at most 8: 3 needs 2, 5 needs 3,
    // and 256 and more need 8.
    EXPECT_EQ(VcdWidth(0), 1);
    EXPECT_EQ(VcdWidth(1), 1);
    EXPECT_EQ(VcdWidth(2), 1);
    EXPECT_EQ(VcdWidth(3), 2);
    EXPECT_EQ(VcdWidth(4), 2);
    EXPECT_EQ(VcdWidth(5), 3);
    EXPECT_EQ(VcdWidth(24), 5);
    EXPECT_EQ(VcdWidth(26), 5);
    EXPECT_EQ(VcdWidth(255), 8);
    EXPECT_EQ(VcdWidth(256), 8);
    EXPECT_EQ(VcdWidth(100000), 8);
}

TEST_F(VcdExport, EventEndsOnlyAtALaterTime)
{
    // The sample after the event shares its millisecond: the event stays
    // until the next sample with a later time.
    TMonitoringLog log(Start);
    TCardState state;
    log.AppendChange(At(0), state);
    log.AddEvent(msDataFrameReceiveBreak, 0, At(0));
    log.AppendUnchanged(At(0.3));
    log.AppendUnchanged(At(1000));
    log.AppendUnchanged(At(2000));
    const std::string path = Dir.File("event.vcd");
    TExportFile file(path);
    ASSERT_TRUE(WriteVcd({log, Signals, Codes}, false, file, nullptr));
    file.Commit();
    const std::string text = ReadText(path);
    const std::string kind = "b00101100 %\n";  // msDataFrameReceiveBreak = 44
    ASSERT_EQ(static_cast<int>(msDataFrameReceiveBreak), 44);
    // The event is the first value of % and is cleared only at #1000, not at 0.3 ms. Nothing
    // changes at 2000 ms, so no #2000 line is written.
    EXPECT_NE(text.find("$dumpvars\nb00000000 !\nb00000000 \"\nb00000 #\n0$\n" + kind + "$end\n#1000\nb00000000 %\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("#2000"), std::string::npos) << text;
}

TEST_F(VcdExport, EmptyRecordGivesDefinitionsAndUnknownValues)
{
    TMonitoringLog log(Start);
    const std::string path = Dir.File("empty.vcd");
    TExportFile file(path);
    ASSERT_TRUE(WriteVcd({log, Signals, Codes}, false, file, nullptr));
    file.Commit();
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("$date (prazdny zaznam) $end\n$comment Zacatek zaznamu: (prazdny zaznam) $end"),
              std::string::npos)
        << text;
    // With no samples, every signal starts as x and the event variable as zero.
    EXPECT_NE(text.find("#0\n$dumpvars\nbx !\nbx \"\nbx #\nx$\nb00000000 %\n$end\n"), std::string::npos) << text;
}

TEST_F(VcdExport, ExportRecordWritesTheFile)
{
    const std::string path = Dir.File("record.vcd");
    // ExportRecord must write exactly what WriteVcd writes through Export(false).
    ASSERT_TRUE(ExportRecord(Source(), path, {TExportFormat::Vcd, false}));
    EXPECT_EQ(ReadText(path), Export(false));
    EXPECT_EQ(Dir.Entries().size(), 2u);  // record.vcd and out.vcd, no temporary left
}

TEST_F(VcdExport, CancelKeepsTheOldFile)
{
    const std::string path = Dir.File("old.vcd");
    test::WriteFile(path, {'o', 'l', 'd'});
    TJobProgress job;
    // The job is stopped before the export starts, so ExportRecord returns false and the old file
    // stays.
    job.Stop();
    EXPECT_FALSE(ExportRecord(Source(), path, {TExportFormat::Vcd, false}, &job));
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"old.vcd"});
}

// A job that asks to stop at its first progress report, in the middle of a
// record longer than one report period.
class TStopAtFirstReport : public TJobProgress {
public:
    // Stops only on a value strictly between 0 and 1, so a report of 0 at the start or 1 at the
    // end never stops the job.
    void SetProgress(double value) override
    {
        TJobProgress::SetProgress(value);
        if (value > 0.0 && value < 1.0)
            Stop();
    }
};

TEST_F(VcdExport, CancelInTheMiddle)
{
    TMonitoringLog log(Start);
    TCardState state;
    // Two report periods plus ten samples, each sample changing the floor. The first report in
    // between comes at about half, hence the expected 0.5.
    for (int i = 0; i < ExportSamplesPerReport * 2 + 10; ++i) {
        state.Position.Floor = static_cast<TFloor>(i % 24);
        log.AppendChange(At(i * 100.0), state);
    }
    const std::string path = Dir.File("long.vcd");
    test::WriteFile(path, {'o', 'l', 'd'});
    TStopAtFirstReport job;
    EXPECT_FALSE(ExportRecord({log, Signals, Codes}, path, {TExportFormat::Vcd, false}, &job));
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_NEAR(job.GetProgress(), 0.5, 0.01);
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"long.vcd"});
}

TEST_F(VcdExport, MissingFolderThrowsCzechMessage)
{
    const std::string path = Dir.File("chybi/out.vcd");
    try {
        ExportRecord(Source(), path, {TExportFormat::Vcd, false});
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        // The message must contain "nelze" and the missing folder's name.
        EXPECT_NE(std::string(e.what()).find("nelze"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("chybi"), std::string::npos) << e.what();
    }
}

TEST_F(VcdExport, ReadOnlyFolderThrowsCzechMessage)
{
    const std::string folder = Dir.File("ro");
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    {
        // With the folder read-only, the failure comes as EFileStreamError rather than
        // EFOpenError.
        test::TWithoutFileAccessOverride noOverride;
        try {
            ExportRecord(Source(), folder + "/out.vcd", {TExportFormat::Vcd, false});
            ADD_FAILURE() << "no exception";
        } catch (const EFileStreamError& e) {
            EXPECT_NE(std::string(e.what()).find("nelze"), std::string::npos) << e.what();
        }
    }
    ::chmod(folder.c_str(), 0755);
    // The failed export must leave the read-only folder empty, with neither a target nor a
    // temporary inside.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace zentaro
