// Any bytes as the user's settings file (and as the older version's file),
// read the way the program starts: the older settings copied over, every value
// of the main window's table with its range, the signal catalogue, the event
// kinds, the confirmations, the recent files, the window placement, every
// stored dock layout; then everything written back must read back the same.
//
// Input: one byte choosing which files exist, one giving where the input is
// split between them, then the files' text.

#include "fuzz/fuzz_support.h"

#include "core/card/card_settings.h"
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/comm/comm_port_types.h"
#include "core/engine/monitoring.h"
#include "core/settings/confirmations.h"
#include "core/settings/last_opened_list.h"
#include "core/settings/registry_ex.h"
#include "core/settings/window_placement.h"
#include "ui/app/qsettings_store.h"
#include "ui/app/setting_entry.h"
#include "ui/docking/dock_zone.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zentaro;
using namespace zentaro::fuzz;

namespace {

const std::string Key = "\\Software\\Korvel\\Zentaro";
const std::string OldKey = "\\Software\\Dravent\\Zentaro";

// What the program reads from its settings, into throwaway fields.
struct TReadSettings {
    bool Flags[12]{};
    std::int32_t Numbers[6]{};
    std::string Texts[4];
    TRecordMode Mode = rmPartsChange;
    TBaudRate Baud = cbr9600;
    TParity Parity = paNone;
    TStopbits Stopbits = sb1_0;
    TFlowControl Flow = fcNone;

    std::vector<TSettingEntry> Entries()
    {
        const std::string port = Key + "\\CommPort";
        const std::string bars = Key + "\\ToolBar";
        return {
            SettingField(Key, "ReopenLastOpenedFile", Flags[0], true),
            SettingField(Key, "ContinuousSaveMode", Flags[1], true),
            SettingField(Key, "ContinuousSavePeriod", Numbers[0], 60, 0, 86400),
            SettingField(Key, "RecordTimeBeforeEvent", Numbers[1], 10),
            SettingField(Key, "RecordTimeAfterEvent", Numbers[2], 5),
            SettingChoice(Key, "RecordMode", Mode, rmPartsChange, rmAll, rmPartsChange),
            SettingField(Key, "AutostartRecording", Flags[2], true),
            SettingField(Key, "DataDirectory", Texts[0], std::string("/tmp")),
            SettingField(Key, "SignalTextWidth", Numbers[3], 170),
            SettingField(Key, "MonitoringShowPulses", Flags[3], true),
            SettingValue<std::string>(Key, "SupervisorPassword", "", {}),
            SettingField(Key, "DebugMode", Flags[4], true),
            SettingField(Key, "Homepage", Texts[1], std::string("https://")),
            SettingChoice<TBaudRate>(port, "BaudRate", Baud, cbr9600, cbr110,
                                     static_cast<TBaudRate>(BaudRateCount - 1)),
            SettingField(port, "DataBits", Numbers[4], 8),
            SettingChoice<TParity>(port, "Parity", Parity, paNone, paNone, paSpace),
            SettingChoice<TStopbits>(port, "StopBits", Stopbits, sb1_0, sb1_0, sb2_0),
            SettingField(port, "PortName", Texts[2], std::string()),
            SettingChoice<TFlowControl>(port, "FlowControl", Flow, fcNone, fcNone, fcHardware),
            SettingField(port, "DTR", Numbers[5], 1),
            SettingField(bars, "File", Flags[5], true),
            SettingField(bars, "StatusBar", Flags[6], true),
        };
    }
};

// Equal values; a float compared by its bits, so that NaN equals itself.
bool SameValue(const TRegValue& a, const TRegValue& b)
{
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    if (x && y)
        return SameBits(*x, *y);
    return a == b;
}

std::filesystem::path ConfigDir() { return ScratchDir() / "config"; }

void WriteFile(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// Every key below key with its values, as the store reads them; a binary value
// is also read as the dock layout it may be.
void ReadTree(const TQSettingsStore& store, const std::string& key, std::vector<std::string>& paths)
{
    paths.push_back(key);
    for (const std::string& name : store.ValueNames(key)) {
        // A hand-written value of a type Qt does not know reads as none.
        const std::optional<TRegValue> value = store.GetValue(key, name);
        if (!value)
            continue;
        store.GetText(key, name);
        if (const TRegBinary* binary = std::get_if<TRegBinary>(&*value))
            DecodeDockZone(QByteArray(reinterpret_cast<const char*>(binary->data()),
                                      static_cast<qsizetype>(binary->size())));
    }
    for (const std::string& sub : store.SubKeyNames(key)) {
        // A name that cannot address its own key would lead back here.
        if (sub.empty() || sub.find('\\') != std::string::npos)
            Finding("sub-key \"" + sub + "\" of " + key + " cannot be opened by its name");
        ReadTree(store, key + "\\" + sub, paths);
    }
}

void ReadAsTheProgramDoes(TQSettingsStore& store)
{
    TRegistryEx reg(store);
    if (!reg.KeyExists(Key) && reg.KeyExists(OldKey))
        reg.CopyKey(OldKey, Key);
    TReadSettings settings;
    for (const TSettingEntry& entry : settings.Entries())
        entry.Load(reg);

    TCardOneStateList catalogue;
    InitCustomStateView(catalogue);
    LoadCustomStateView(catalogue, reg, Key + "\\CustomStateView");
    TErrorCodeList codes;
    codes.InitErrorCodes();
    LoadErrorCodes(codes, reg, Key + "\\ErrorCodes");

    TConfirmMessageList confirmations;
    confirmations.Add("Uložení změn", "?", mrNone, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    confirmations.Add("Ukončení programu", "?", mrYes, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    confirmations.LoadFromRegistry(store, Key);
    TLastOpenedList recent;
    recent.SetMaxCount(10);
    recent.LoadFromRegistry(store, Key);

    reg.OpenKey(FormPlacementKey(Key, "MainForm"), true);
    ReadFormPlacement(reg, 1100, 760, {{0, 0, 1920, 1080}});
    store.TakeDamageNotice();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QCoreApplication* application = [] {
        // Qt settles the settings folder once, before the first QSettings.
        const std::string config = ConfigDir().string();
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        static int argc = 1;
        static char name[] = "settings_fuzz";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    (void)application;

    TFuzzInput in(data, size);
    const std::uint8_t files = in.Byte();
    const std::size_t split = in.Byte() * in.Left() / 256;
    std::filesystem::remove_all(ConfigDir());
    std::size_t taken = 0;
    const std::uint8_t* current = in.Take(split, taken);
    if (files & 1)
        WriteFile(ConfigDir() / "Korvel" / "Zentaro.conf", current, taken);
    const std::uint8_t* older = in.Take(in.Left(), taken);
    if (files & 2)
        WriteFile(ConfigDir() / "Dravent" / "Zentaro.conf", older, taken);

    std::vector<std::string> paths;
    std::vector<std::vector<std::pair<std::string, TRegValue>>> values;
    {
        TQSettingsStore store;
        ReadAsTheProgramDoes(store);
        ReadTree(store, Key.substr(1), paths);
        for (const std::string& key : paths) {
            values.emplace_back();
            for (const std::string& name : store.ValueNames(key))
                if (std::optional<TRegValue> value = store.GetValue(key, name))
                    values.back().emplace_back(name, std::move(*value));
        }
        store.Sync();
    }
    // The next start reads what this one left.
    TQSettingsStore again;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (const auto& [name, value] : values[i]) {
            const std::optional<TRegValue> read = again.GetValue(paths[i], name);
            if (!read || !SameValue(*read, value))
                Finding("value " + paths[i] + " " + name + " reads back differently after a restart");
        }
    }
    return 0;
}
