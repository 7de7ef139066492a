/*
 * Tests a store that maps registry-style keys such as Software\<organisation>\Zentaro\<sub-key>
 * onto one QSettings INI file per application under the user's configuration folder. Values go in
 * through the store or through TRegistryEx. They are checked in the same store, in the file's
 * text, or after Reopened copies the file to a new organisation and reads it with a new store, as
 * the next start of the program would. Later groups cover access codes read from a system-wide
 * file, files edited by hand or damaged, saves that fail, and invalid values that are reported
 * once on standard error and replaced. Each test takes organisations from FreshOrganization so
 * that no two tests share a file.
 */
#include "ui/app/qsettings_store.h"

#include "core/comm/comm_port_types.h"
#include "core/engine/monitoring.h"
#include "core/settings/access_code.h"
#include "core/settings/last_opened_list.h"
#include "core/settings/registry_ex.h"
#include "ui/app/setting_entry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

using Names = std::vector<std::string>;

// Every test works in files of its own organisation, so that nothing is left
// for the next test to trip over and the real key stays untouched.
QString FreshOrganization()
{
    // The counter lives for the whole test binary, so names never repeat within one run: the first
    // call gives StoreTest1, the next StoreTest2, and so on.
    static int counter = 0;
    return QStringLiteral("StoreTest%1").arg(++counter);
}

// Builds the backslash-separated path the store expects; KeyOf("StoreTest3", "Sub\\Deeper") gives
// Software\StoreTest3\Zentaro\Sub\Deeper, and an empty rest gives the application key itself with
// no trailing backslash.
std::string KeyOf(const QString& organization, const std::string& rest = {})
{
    std::string key = "Software\\" + organization.toStdString() + "\\Zentaro";
    if (!rest.empty())
        key += "\\" + rest;
    return key;
}

// An empty result when the file cannot be opened makes the text checks fail instead of throwing;
// decoding as UTF-8 lets the Czech texts in the expectations compare.
QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The file as the next start of the program sees it: a copy under a name
// nothing in this process has opened, read by a new store.
std::pair<std::unique_ptr<TQSettingsStore>, QString> Reopened(TQSettingsStore& store, const QString& organization)
{
    // Pending writes must be on disk before the copy, or the copy would lack the values just set
    // in store.
    store.Sync();
    // A new organisation name means the new store has to read the copy from disk, with nothing
    // cached about it in this process.
    const QString copy = FreshOrganization();
    const QString target = TQSettingsStore::FileNameOf(copy, QStringLiteral("Zentaro"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy refuses an existing target; the fresh name guarantees there is none.
    EXPECT_TRUE(QFile::copy(TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro")), target));
    // The caller needs the copy's organisation to build its keys with KeyOf, so it is returned
    // beside the store.
    return {std::make_unique<TQSettingsStore>(), copy};
}

const std::vector<std::pair<std::string, TRegValue>>& SampleValues()
{
    // The samples cover both ends of int32, a double that is a whole number, texts that could be
    // read as a number, a boolean, a double or a typed value (the @ prefix), commas, line breaks,
    // tabs and quotes, and bytes including 0, a backslash and 0xFF, plus an empty text and empty
    // bytes. Built once on first use.
    static const std::vector<std::pair<std::string, TRegValue>> values = {
        {"Int", std::int32_t{60}},
        {"Negative", std::int32_t{-7}},
        {"Smallest", std::int32_t{INT32_MIN}},
        {"Largest", std::int32_t{INT32_MAX}},
        {"True", true},
        {"False", false},
        {"Float", 1.5},
        {"WholeFloat", 2.0},
        {"TinyFloat", 1e-7},
        {"HugeFloat", 1e300},
        {"Text", std::string("Záznamy monitoringu")},
        {"Empty", std::string()},
        {"Digits", std::string("12345")},
        {"LeadingZero", std::string("007")},
        {"TrueText", std::string("true")},
        {"FloatText", std::string("1.5")},
        {"InfText", std::string("inf")},
        {"AtText", std::string("@home")},
        {"WrappedText", std::string("@String(x)")},
        {"Commas", std::string("a, b,c")},
        {"Lines", std::string("one\ntwo\t\"three\"")},
        {"Bytes", TRegBinary{0, 1, 0x28, 0x29, 0x40, 0x5C, 0xFF}},
        {"NoBytes", TRegBinary{}},
    };
    return values;
}

// Each sample must come back as the same kind of value it was stored as, both at the application
// key and two sub-keys down, in this store and after a restart.
TEST(QSettingsStore, EveryTypeSurvivesARestart)
{
    const QString organization = FreshOrganization();
    TQSettingsStore store;
    for (const auto& [name, value] : SampleValues()) {
        // The same name at two depths checks that values at the application key and in a nested
        // sub-key do not overwrite each other.
        store.SetValue(KeyOf(organization), name, value);
        store.SetValue(KeyOf(organization, "Sub\\Deeper"), name, value);
    }
    for (const auto& [name, value] : SampleValues())
        EXPECT_EQ(store.GetValue(KeyOf(organization), name), value) << "before restart: " << name;

    auto [reopened, copy] = Reopened(store, organization);
    for (const auto& [name, value] : SampleValues()) {
        EXPECT_EQ(reopened->GetValue(KeyOf(copy), name), value) << name;
        EXPECT_EQ(reopened->GetValue(KeyOf(copy, "Sub\\Deeper"), name), value) << name;
    }
    // The count equals the number of samples: the values under Sub\Deeper do not show up among the
    // application key's names.
    EXPECT_EQ(reopened->ValueNames(KeyOf(copy)).size(), SampleValues().size());
}

TEST(QSettingsStore, TheApplicationKeyIsTheWholeUserFile)
{
    // The expected path is <XDG_CONFIG_HOME>/<organisation>/Zentaro.conf, taken from the
    // environment this process sees; a second organisation gives its own folder.
    const QString expected =
        QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Korvel/Zentaro.conf");
    EXPECT_EQ(TQSettingsStore::FileNameOf(QStringLiteral("Korvel"), QStringLiteral("Zentaro")), expected);
    EXPECT_EQ(TQSettingsStore::FileNameOf(QStringLiteral("Dravent"), QStringLiteral("Zentaro")),
              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Dravent/Zentaro.conf"));

    const QString organization = FreshOrganization();
    TQSettingsStore store;
    TRegistryEx reg(store);
    // A leading backslash makes OpenKey start from the root and the true argument creates the key;
    // the later OpenKey("CommPort") has no backslash and opens below the current key.
    ASSERT_TRUE(reg.OpenKey("\\" + KeyOf(organization), true));
    reg.WriteBool("ReopenLastOpenedFile", true);
    reg.WriteString("DataDirectory", "/home/technik/Záznamy monitoringu");
    ASSERT_TRUE(reg.OpenKey("CommPort", true));
    reg.WriteInteger("BaudRate", 6);
    reg.WriteString("Name", "60");
    store.Sync();

    // Values directly under the application key are expected in the [General] section and sub-keys
    // as sections of their own, with an integer written bare.
    const QString text = ReadText(TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro")));
    EXPECT_TRUE(text.contains(QStringLiteral("[General]\nDataDirectory=/home/technik/Záznamy monitoringu\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ReopenLastOpenedFile=true")));
    EXPECT_TRUE(text.contains(QStringLiteral("[CommPort]\nBaudRate=6\n"))) << text.toStdString();
    // A text that looks like a number is marked as a text.
    EXPECT_TRUE(text.contains(QStringLiteral("Name=@@String(60)"))) << text.toStdString();
}

TEST(QSettingsStore, HandWrittenValuesReadAsWhatTheyLookLike)
{
    // The file is written by hand before any store opens it, so every value is read from its text
    // alone, with no type remembered by the store.
    const QString organization = FreshOrganization();
    const QString fileName = TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro"));
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nWidth=100\nFlag=false\nZoom=0.5\nPath=/tmp/a b\nList=a, b\n"
               "Code=@@String(12345)\n\n[CommPort]\nBaudRate=-3\n");
    file.close();

    const TQSettingsStore store;
    const std::string key = KeyOf(organization);
    // Bare text is typed by how it looks: 100 as an integer, false as a boolean, 0.5 as a double;
    // a path with a blank and "a, b" stay single texts, and @@String(12345) comes back as the text
    // 12345.
    EXPECT_EQ(store.GetValue(key, "Width"), TRegValue(std::int32_t{100}));
    EXPECT_EQ(store.GetValue(key, "Flag"), TRegValue(false));
    EXPECT_EQ(store.GetValue(key, "Zoom"), TRegValue(0.5));
    EXPECT_EQ(store.GetValue(key, "Path"), TRegValue(std::string("/tmp/a b")));
    EXPECT_EQ(store.GetValue(key, "List"), TRegValue(std::string("a, b")));
    EXPECT_EQ(store.GetValue(key, "Code"), TRegValue(std::string("12345")));
    // Only real sections count as sub-keys; [General] is the application key itself.
    EXPECT_EQ(store.SubKeyNames(key), Names{"CommPort"});
    EXPECT_EQ(store.GetValue(KeyOf(organization, "CommPort"), "BaudRate"), TRegValue(std::int32_t{-3}));
    // A missing name gives no value rather than a default.
    EXPECT_EQ(store.GetValue(key, "Missing"), std::nullopt);
}

TEST(QSettingsStore, KeysAndNamesWithSeparatorsSurviveARestart)
{
    const QString organization = FreshOrganization();
    TQSettingsStore store;
    // A slash, the literal text %2F and a backslash in names must all come back as written; %2F
    // must not turn into a slash on the way back.
    store.SetValue(KeyOf(organization, "Forms\\a/b%2F"), "x\\y/z", std::int32_t{1});
    store.SetValue(KeyOf(organization, "Forms\\Main"), "Width", std::int32_t{2});
    auto [reopened, copy] = Reopened(store, organization);
    EXPECT_EQ(reopened->SubKeyNames(KeyOf(copy)), Names{"Forms"});
    // The expected order has Main before a/b%2F.
    EXPECT_EQ(reopened->SubKeyNames(KeyOf(copy, "Forms")), (Names{"Main", "a/b%2F"}));
    EXPECT_EQ(reopened->ValueNames(KeyOf(copy, "Forms\\a/b%2F")), Names{"x\\y/z"});
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "Forms\\a/b%2F"), "x\\y/z"), TRegValue(std::int32_t{1}));
}

TEST(QSettingsStore, CreatedKeysExistWithTheirAncestors)
{
    const QString organization = FreshOrganization();
    TQSettingsStore store;
    const std::string app = KeyOf(organization);
    // Before anything is written, the organisation and application keys do not exist, while
    // Software is reported to exist.
    EXPECT_FALSE(store.KeyExists(app));
    EXPECT_FALSE(store.KeyExists("Software\\" + organization.toStdString()));
    EXPECT_TRUE(store.KeyExists("Software"));

    // Creating a deep key also creates every key above it.
    store.CreateKey(KeyOf(organization, "Forms\\OptionsForm"));
    EXPECT_TRUE(store.KeyExists(app));
    EXPECT_TRUE(store.KeyExists(KeyOf(organization, "Forms")));
    EXPECT_TRUE(store.KeyExists(KeyOf(organization, "Forms\\OptionsForm")));
    EXPECT_FALSE(store.KeyExists(KeyOf(organization, "Forms\\Other")));
    EXPECT_EQ(store.SubKeyNames(KeyOf(organization, "Forms")), Names{"OptionsForm"});
    // A created key holds no values until one is set.
    EXPECT_TRUE(store.ValueNames(KeyOf(organization, "Forms\\OptionsForm")).empty());
    // The application key is a file on disk even without values.
    EXPECT_TRUE(QFileInfo::exists(TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro"))));

    // Organisations and applications are listed from what is on disk.
    const TQSettingsStore other;
    EXPECT_TRUE(other.KeyExists(app));
    EXPECT_TRUE(other.KeyExists("Software\\" + organization.toStdString()));
    EXPECT_EQ(other.SubKeyNames("Software\\" + organization.toStdString()), Names{"Zentaro"});
    const Names organizations = other.SubKeyNames("Software");
    EXPECT_NE(std::find(organizations.begin(), organizations.end(), organization.toStdString()), organizations.end());
    // The root lists Software as its only sub-key.
    EXPECT_EQ(other.SubKeyNames(""), Names{"Software"});
}

TEST(QSettingsStore, ValuesAboveAnApplicationAreRefused)
{
    // Only the application key and the keys below it hold values: writing at organisation level or
    // at the root throws, while reading there gives no value and deleting gives false.
    TQSettingsStore store;
    EXPECT_THROW(store.SetValue("Software\\Korvel", "X", std::int32_t{1}), ERegistryException);
    EXPECT_THROW(store.SetValue("", "X", std::int32_t{1}), ERegistryException);
    EXPECT_EQ(store.GetValue("Software", "X"), std::nullopt);
    EXPECT_FALSE(store.DeleteValue("Software\\Korvel", "X"));
}

TEST(QSettingsStore, OlderKeyIsCopiedWithTypesAndSubKeys)
{
    // The values are written by a store that goes out of scope before the copy, so the copy must
    // work from what reached the file.
    const QString older = FreshOrganization();
    const QString newer = FreshOrganization();
    {
        TQSettingsStore store;
        store.SetValue(KeyOf(older), "RecordMode", std::int32_t{1});
        store.SetValue(KeyOf(older), "AutostartRecording", false);
        store.SetValue(KeyOf(older), "DataDirectory", std::string("/data"));
        store.SetValue(KeyOf(older, "CommPort"), "ComNumber", std::int32_t{3});
        store.SetValue(KeyOf(older, "ErrorCodes\\4"), "Blob", TRegBinary{1, 2, 3});
        store.SetValue(KeyOf(older, "ErrorCodes\\4"), "Scale", 0.25);
    }

    TQSettingsStore store;
    TRegistryEx reg(store);
    ASSERT_FALSE(reg.KeyExists("\\" + KeyOf(newer)));
    // CopyKey has to carry every kind of value (integer, boolean, text, bytes, double) and
    // sub-keys two levels deep, and leaves the source key in place.
    reg.CopyKey("\\" + KeyOf(older), "\\" + KeyOf(newer));
    EXPECT_TRUE(reg.KeyExists("\\" + KeyOf(older)));

    auto [reopened, copy] = Reopened(store, newer);
    EXPECT_EQ(reopened->GetValue(KeyOf(copy), "RecordMode"), TRegValue(std::int32_t{1}));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy), "AutostartRecording"), TRegValue(false));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy), "DataDirectory"), TRegValue(std::string("/data")));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "CommPort"), "ComNumber"), TRegValue(std::int32_t{3}));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "ErrorCodes\\4"), "Blob"), TRegValue(TRegBinary{1, 2, 3}));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "ErrorCodes\\4"), "Scale"), TRegValue(0.25));
    // Only the two copied sub-keys appear under the new application key.
    EXPECT_EQ(reopened->SubKeyNames(KeyOf(copy)), (Names{"CommPort", "ErrorCodes"}));
}

TEST(QSettingsStore, DeletingValuesAndKeys)
{
    const QString organization = FreshOrganization();
    TQSettingsStore store;
    const std::string app = KeyOf(organization);
    store.SetValue(app, "Keep", std::int32_t{1});
    store.SetValue(app, "Forms", std::int32_t{2});
    store.SetValue(KeyOf(organization, "Forms\\Main"), "Width", std::int32_t{3});
    store.SetValue(KeyOf(organization, "CommPort"), "DTR", std::int32_t{1});

    // A value and a sub-key may share a name; removing one keeps the other.
    EXPECT_TRUE(store.DeleteValue(app, "Forms"));
    // A second delete of the same value reports that nothing was there.
    EXPECT_FALSE(store.DeleteValue(app, "Forms"));
    EXPECT_EQ(store.GetValue(KeyOf(organization, "Forms\\Main"), "Width"), TRegValue(std::int32_t{3}));

    // Deleting a key removes its whole subtree but leaves its sibling CommPort.
    store.DeleteKey(KeyOf(organization, "Forms"));
    EXPECT_FALSE(store.KeyExists(KeyOf(organization, "Forms")));
    EXPECT_FALSE(store.KeyExists(KeyOf(organization, "Forms\\Main")));
    EXPECT_TRUE(store.KeyExists(KeyOf(organization, "CommPort")));

    // After a restart only the untouched value and sub-key remain.
    auto [reopened, copy] = Reopened(store, organization);
    EXPECT_EQ(reopened->ValueNames(KeyOf(copy)), Names{"Keep"});
    EXPECT_EQ(reopened->SubKeyNames(KeyOf(copy)), Names{"CommPort"});

    const QString fileName = TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro"));
    // Deleting the application key removes its file; a later Sync must not write it again.
    store.DeleteKey(app);
    EXPECT_FALSE(store.KeyExists(app));
    EXPECT_FALSE(QFileInfo::exists(fileName));
    // Values that were below the deleted application key are gone as well.
    EXPECT_EQ(store.GetValue(KeyOf(organization, "CommPort"), "DTR"), std::nullopt);
    store.Sync();
    EXPECT_FALSE(QFileInfo::exists(fileName));
}

// Codes are checked by a hash so that this file does not spell them out.
std::uint64_t Fnv1a(const std::string& text)
{
    // The standard 64-bit FNV-1a offset basis and prime; each byte is taken as unsigned so bytes
    // above 0x7F mix in as 128 to 255.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

class AccessCodes : public ::testing::Test {
protected:
    // ReadExpectedAccessCodes reads the system scope, so pointing that scope into the home and
    // removing the file gives each test a system with no codes until WriteSystemFile makes some.
    void SetUp() override
    {
        // The system-wide folder is redirected into the throwaway home.
        const QString folder = QDir::homePath() + QStringLiteral("/system-xdg");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
        FileName = folder + QStringLiteral("/Korvel/Zentaro.conf");
        QFile::remove(FileName);
    }
    // Removing the file again keeps one test's system codes from reaching the next.
    void TearDown() override { QFile::remove(FileName); }

    // The ASSERT inside only ends this helper, not the test that called it.
    void WriteSystemFile(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(FileName).absolutePath());
        QFile file(FileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QString FileName;
};

TEST_F(AccessCodes, BuiltInCodesWhenTheSystemHasNone)
{
    const TAccessCodes codes = ReadExpectedAccessCodes();
    // Without a system file the built-in codes are used, and an empty entry never matches the
    // supervisor code.
    EXPECT_EQ(Fnv1a(codes.Supervisor), 0xe8fdb114bba8ad9eull);
    EXPECT_EQ(Fnv1a(codes.Debug), 0xb7bdd7f9634d845eull);
    EXPECT_FALSE(AccessCodeMatches("", codes.Supervisor));
    // Reading the codes must not create the system file.
    EXPECT_FALSE(QFileInfo::exists(FileName));
}

TEST_F(AccessCodes, SystemSettingsReplaceTheBuiltInCodes)
{
    // Both codes written in the system file replace both built-in ones.
    WriteSystemFile("[General]\nSupervisorAccessCode=Sup-1\nDebugAccessCode=12345\n");
    const TAccessCodes codes = ReadExpectedAccessCodes();
    // Compared without printing: a failure must not show a code.
    EXPECT_TRUE(codes.Supervisor == "Sup-1");
    EXPECT_TRUE(codes.Debug == "12345");
    EXPECT_TRUE(AccessCodeMatches("Sup-1", codes.Supervisor));
}

TEST_F(AccessCodes, OneMissingValueTakesOnlyItsOwnBuiltInCode)
{
    // With only the debug code in the system file, the supervisor code still falls back to its
    // built-in value.
    WriteSystemFile("[General]\nDebugAccessCode=dbg\n");
    const TAccessCodes codes = ReadExpectedAccessCodes();
    EXPECT_EQ(Fnv1a(codes.Supervisor), 0xe8fdb114bba8ad9eull);
    EXPECT_TRUE(codes.Debug == "dbg");
}

// The store reads only the user file, so a value placed under the same name in the system file is
// neither read nor listed.
TEST_F(AccessCodes, TheUserStoreNeverSeesTheSystemFile)
{
    WriteSystemFile("[General]\nSupervisorAccessCode=Sup-1\n");
    const TQSettingsStore store;
    EXPECT_EQ(store.GetValue("Software\\Korvel\\Zentaro", "SupervisorAccessCode"), std::nullopt);
    const Names names = store.ValueNames("Software\\Korvel\\Zentaro");
    EXPECT_EQ(std::find(names.begin(), names.end(), "SupervisorAccessCode"), names.end());
}

// ---------------------------------------------------------------- files edited by hand or damaged

QString WriteSettingsFile(const QString& organization, const QByteArray& content)
{
    // Writes raw bytes at the path the store uses, making its folder first; the file is closed
    // when it goes out of scope on return, so its content is on disk before a store opens it.
    const QString fileName = TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro"));
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return fileName;
}

QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    // An empty result on failure also serves for a file that is not there.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text settings as the program reads and writes them: the access codes
// first as the main window's constructor reads them, then every value through
// the window's kind of setting entries, the recent files through their list.
struct TTextSettings {
    std::string SupervisorPassword;
    std::string DebugPassword;
    std::string DataDirectory;
    std::string Homepage;
    std::string EmailContact;
    std::string PortName;
    std::int32_t ContinuousSavePeriod = 0;
    std::vector<std::string> RecentFiles;
};

// Follows the program's order: opens the key, creating it, reads the two passwords directly, loads
// every entry and then the recent files, saves every entry that has a Save callable and last the
// recent files, returning what was read.
TTextSettings LoadAndSaveAsTheProgram(TQSettingsStore& store, const std::string& key)
{
    TTextSettings s;
    TRegistryEx reg(store);
    EXPECT_TRUE(reg.OpenKey(key, true));
    s.SupervisorPassword = reg.ReadStringWithDefault("SupervisorPassword", "");
    s.DebugPassword = reg.ReadStringWithDefault("DebugPassword", "");
    // The period entry has default 60 and the range 1 to 86400; the password entries pass an empty
    // callable, and the page and mail entries hand their text to s through a callable.
    const std::vector<TSettingEntry> entries = {
        SettingField(key, "ContinuousSavePeriod", s.ContinuousSavePeriod, 60, 1, 86400),
        SettingField(key, "DataDirectory", s.DataDirectory, std::string("/home/technik")),
        SettingValue<std::string>(key, "SupervisorPassword", "", {}),
        SettingValue<std::string>(key, "DebugPassword", "", {}),
        SettingValue<std::string>(key, "Homepage", "https://www.example.com/zentaro",
                                  [&s](std::string page) { s.Homepage = std::move(page); }),
        SettingValue<std::string>(key, "EmailContact", "servis@example.com",
                                  [&s](std::string email) { s.EmailContact = std::move(email); }),
        SettingField(key + "\\CommPort", "PortName", s.PortName, std::string()),
    };
    TLastOpenedList recent;
    // Ten places are more than the two recent files in the test, so none is dropped.
    recent.SetMaxCount(10);
    for (const TSettingEntry& entry : entries)
        entry.Load(reg);
    recent.LoadFromRegistry(store, key);
    s.RecentFiles = recent.Items();
    for (const TSettingEntry& entry : entries)
        if (entry.Save)
            entry.Save(reg);
    recent.SaveToRegistry(store, key);
    return s;
}

void ExpectSettings(const TTextSettings& actual, const TTextSettings& expected)
{
    EXPECT_EQ(actual.SupervisorPassword, expected.SupervisorPassword);
    EXPECT_EQ(actual.DebugPassword, expected.DebugPassword);
    EXPECT_EQ(actual.DataDirectory, expected.DataDirectory);
    EXPECT_EQ(actual.Homepage, expected.Homepage);
    EXPECT_EQ(actual.EmailContact, expected.EmailContact);
    EXPECT_EQ(actual.PortName, expected.PortName);
    EXPECT_EQ(actual.ContinuousSavePeriod, expected.ContinuousSavePeriod);
    EXPECT_EQ(actual.RecentFiles, expected.RecentFiles);
}

TEST(SettingsFileHandEdited, TextsStayAsWrittenThroughASaveAndARestart)
{
    const QString organization = FreshOrganization();
    // Each text looks like something else: a boolean, a number, a double ("1.50"), a year among
    // the recent files, or text with commas and blanks; an empty e-mail checks that empty stays
    // empty.
    WriteSettingsFile(organization, "[General]\n"
                                    "SupervisorPassword=true\n"
                                    "DebugPassword=12345\n"
                                    "DataDirectory=/home/technik/Záznamy 2,5 m\n"
                                    "Homepage=https://servis.example.cz/?stanice=1,2&typ=a ,b\n"
                                    "EmailContact=\n"
                                    "ContinuousSavePeriod=90\n"
                                    "\n[CommPort]\nPortName=1.50\n"
                                    "\n[LastOpenedFiles]\nFile0=/data/jízda 3,5 m.zrec\nFile1=2024\n");
    TTextSettings expected;
    expected.SupervisorPassword = "true";
    expected.DebugPassword = "12345";
    expected.DataDirectory = "/home/technik/Záznamy 2,5 m";
    expected.Homepage = "https://servis.example.cz/?stanice=1,2&typ=a ,b";
    expected.EmailContact = "";
    expected.PortName = "1.50";
    expected.ContinuousSavePeriod = 90;
    expected.RecentFiles = {"/data/jízda 3,5 m.zrec", "2024"};

    TQSettingsStore store;
    // Three rounds, on the original file, its copy and the copy's copy, each loading and saving
    // again, show that rewriting the file keeps every text as written, not only the first read.
    ExpectSettings(LoadAndSaveAsTheProgram(store, "\\" + KeyOf(organization)), expected);
    auto [reopened, copy] = Reopened(store, organization);
    ExpectSettings(LoadAndSaveAsTheProgram(*reopened, "\\" + KeyOf(copy)), expected);
    auto [again, secondCopy] = Reopened(*reopened, copy);
    ExpectSettings(LoadAndSaveAsTheProgram(*again, "\\" + KeyOf(secondCopy)), expected);
    // Readers of numbers still see a number.
    EXPECT_EQ(again->GetValue(KeyOf(secondCopy), "ContinuousSavePeriod"), TRegValue(std::int32_t{90}));
}

TEST(SettingsFileHandEdited, EveryValueReadsAsTheTextWritten)
{
    struct TCase {
        const char* Line;
        std::optional<std::string> Text;
        std::optional<TRegValue> Value;
    };
    // GetText must give the text as written, with outer blanks trimmed ("  a b  c  " gives "a b
    // c"), quotes removed and @@String unwrapped, while GetValue gives the typed value: "007"
    // stays a text for its leading zero, "2.50" reads as 2.5 but its text stays "2.50".
    const std::map<std::string, TCase> cases = {
        {"Digits", {"12345", "12345", TRegValue(std::int32_t{12345})}},
        {"Negative", {"-7", "-7", TRegValue(std::int32_t{-7})}},
        {"LeadingZero", {"007", "007", TRegValue(std::string("007"))}},
        {"True", {"true", "true", TRegValue(true)}},
        {"Float", {"2.50", "2.50", TRegValue(2.5)}},
        {"Empty", {"", "", TRegValue(std::string())}},
        {"Blanks", {"  a b  c  ", "a b  c", TRegValue(std::string("a b  c"))}},
        {"Comma", {"2,5", "2,5", TRegValue(std::string("2,5"))}},
        {"CommasAndBlanks", {"a ,b,  c", "a ,b,  c", TRegValue(std::string("a ,b,  c"))}},
        {"Quoted", {"\"x,y\"", "x,y", TRegValue(std::string("x,y"))}},
        {"Marked", {"@@String(60)", "60", TRegValue(std::string("60"))}},
        {"Bytes", {"@ByteArray(ab)", std::nullopt, TRegValue(TRegBinary{'a', 'b'})}},
    };
    QByteArray text = "[Values]\n";
    for (const auto& [name, c] : cases)
        text += QByteArray::fromStdString(name) + '=' + c.Line + '\n';
    const QString organization = FreshOrganization();
    WriteSettingsFile(organization, text);

    TQSettingsStore store;
    TRegistryEx reg(store);
    // false means the key must already exist, here from the [Values] section of the hand-written
    // file.
    ASSERT_TRUE(reg.OpenKey("\\" + KeyOf(organization, "Values"), false));
    for (const auto& [name, c] : cases) {
        EXPECT_EQ(store.GetText(KeyOf(organization, "Values"), name), c.Text) << name;
        EXPECT_EQ(store.GetValue(KeyOf(organization, "Values"), name), c.Value) << name;
        if (c.Text)
            EXPECT_EQ(reg.ReadString(name), *c.Text) << name;
        else
            EXPECT_THROW(reg.ReadString(name), ERegistryException) << name;
    }
    // A missing name has no text either.
    EXPECT_EQ(store.GetText(KeyOf(organization, "Values"), "Missing"), std::nullopt);
}

class SettingsFileDamaged : public ::testing::Test {
protected:
    // The copies kept beside fileName, oldest name first.
    static QStringList Copies(const QString& fileName)
    {
        const QFileInfo info(fileName);
        return info.dir().entryList({info.fileName() + QStringLiteral(".poskozeny-*")}, QDir::Files, QDir::Name);
    }
};

TEST_F(SettingsFileDamaged, IsKeptAsACopyAndTheSettingsStartFromTheirDefaults)
{
    QByteArray noise;
    // Each byte is between 1 and 255, so unlike the zeroed case this noise holds no NUL.
    for (int i = 0; i < 600; ++i)
        noise.append(static_cast<char>((i * 73 + 11) % 255 + 1));
    // QSettings itself reads this one without complaint.
    static constexpr char nulInAValue[] = "[General]\nContinuousSavePeriod=5\nPoznamka=\0\0x\n";
    const std::pair<const char*, QByteArray> cases[] = {
        {"random bytes", noise},
        {"zeroed by a crash", QByteArray(4096, '\0')},
        {"text that is no settings", "Toto nejsou nastavení.\nAni tohle.\n"},
        {"a section without its end", "[CommPort\nBaudRate=3\n"},
        {"a stray line among values", "[General]\nContinuousSavePeriod=5\nřádek bez rovnítka\n"},
        {"a NUL byte in a value", QByteArray(nulInAValue, sizeof nulInAValue - 1)},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const QString organization = FreshOrganization();
        const QString fileName = WriteSettingsFile(organization, content);
        // The copy's stamp counts whole seconds only, so the lower bound is one second back: at
        // 12:00:00.400 a stamp of 12:00:00 still lies above 11:59:59.400.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);

        TQSettingsStore store;
        TRegistryEx reg(store);
        ASSERT_TRUE(reg.OpenKey("\\" + KeyOf(organization), true));
        // The whole damaged file is set aside, not just its bad lines: even the cases that hold
        // ContinuousSavePeriod=5 read the default 60.
        EXPECT_EQ(reg.ReadIntegerWithDefault("ContinuousSavePeriod", 60), 60);
        // Saving into the file's place succeeds and says so.
        EXPECT_NO_THROW(store.Sync());

        const QStringList copies = Copies(fileName);
        // Exactly one copy per damaged file, byte for byte the content found.
        ASSERT_EQ(copies.size(), 1);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Zentaro\\.conf\\.poskozeny-(\\d{8}-\\d{6})$")).match(copies.front());
        ASSERT_TRUE(match.hasMatch()) << copies.front().toStdString();
        const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, QDateTime::currentDateTime());
        const QString copy = QFileInfo(fileName).dir().filePath(copies.front());
        EXPECT_EQ(ReadBytes(copy), content);

        // The notice names both the damaged file and its copy, and is handed out only once.
        const std::optional<QString> notice = store.TakeDamageNotice();
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->contains(fileName)) << notice->toStdString();
        EXPECT_TRUE(notice->contains(copy)) << notice->toStdString();
        EXPECT_EQ(store.TakeDamageNotice(), std::nullopt);

        // The file written at Sync holds only ContinuousSavePeriod at 60 and no sections, so
        // nothing of the damaged content came back, and reading it gives no new notice.
        auto [reopened, next] = Reopened(store, organization);
        EXPECT_EQ(reopened->ValueNames(KeyOf(next)), Names{"ContinuousSavePeriod"});
        EXPECT_EQ(reopened->SubKeyNames(KeyOf(next)), Names{});
        EXPECT_EQ(reopened->GetValue(KeyOf(next), "ContinuousSavePeriod"), TRegValue(std::int32_t{60}));
        EXPECT_EQ(reopened->TakeDamageNotice(), std::nullopt);
    }
}

TEST_F(SettingsFileDamaged, SoundFilesAreLeftAlone)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", ""},
        {"comments and blank lines", "; poznámka\n\n"},
        {"values", "[General]\nContinuousSavePeriod=5\n"},
        {"Windows line ends", "[General]\r\nContinuousSavePeriod=5\r\n"},
        {"Latin-1 text", "[General]\nContinuousSavePeriod=5\nDataDirectory=/data/\xe9t\xe9\n"},
        {"a section without values", "[General]\nContinuousSavePeriod=5\n[CommPort]\n"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const QString organization = FreshOrganization();
        const QString fileName = WriteSettingsFile(organization, content);
        TQSettingsStore store;
        TRegistryEx reg(store);
        ASSERT_TRUE(reg.OpenKey("\\" + KeyOf(organization), true));
        // Cases with ContinuousSavePeriod=5 must read 5; the empty file and the file of comments
        // read the default 60.
        const std::int32_t expected = content.contains("=5") ? 5 : 60;
        EXPECT_EQ(reg.ReadIntegerWithDefault("ContinuousSavePeriod", 60), expected);
        EXPECT_NO_THROW(store.Sync());
        // A sound file, with Windows line ends or Latin-1 bytes included, gets no copy and no
        // notice.
        EXPECT_TRUE(Copies(fileName).isEmpty());
        EXPECT_EQ(store.TakeDamageNotice(), std::nullopt);
    }
}

TEST_F(SettingsFileDamaged, AnEarlierCopyIsNeverReplaced)
{
    const QString organization = FreshOrganization();
    // The three existing copies cover this second and the next two, the seconds the save can fall
    // in, so the store must find another name instead of overwriting one.
    const QString fileName = WriteSettingsFile(organization, "nejde o nastavení\n");
    // Copies named after this second and the next ones already exist.
    const QDateTime now = QDateTime::currentDateTime();
    for (int seconds = 0; seconds < 3; ++seconds) {
        QFile earlier(fileName + QStringLiteral(".poskozeny-") +
                      now.addSecs(seconds).toString(QStringLiteral("yyyyMMdd-HHmmss")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }

    TQSettingsStore store;
    store.SetValue(KeyOf(organization), "ContinuousSavePeriod", std::int32_t{60});
    store.Sync();

    const QStringList copies = Copies(fileName);
    // Four copies: the three earlier ones untouched and one holding the damaged text.
    ASSERT_EQ(copies.size(), 4);
    int earlier = 0;
    int kept = 0;
    for (const QString& name : copies) {
        const QByteArray bytes = ReadBytes(QFileInfo(fileName).dir().filePath(name));
        earlier += bytes == "earlier" ? 1 : 0;
        kept += bytes == "nejde o nastavení\n" ? 1 : 0;
    }
    EXPECT_EQ(earlier, 3);
    EXPECT_EQ(kept, 1);
}

TEST_F(SettingsFileDamaged, EveryDamagedFileIsToldInOneNoticeOnce)
{
    const QString newer = FreshOrganization();
    const QString older = FreshOrganization();
    const QString newerFile = WriteSettingsFile(newer, "\x01\x02\x03");
    const QString olderFile = WriteSettingsFile(older, QByteArray(16, '\0'));
    TQSettingsStore store;
    // Constructing the store reads no file, so there is nothing to tell until a key is first used.
    EXPECT_EQ(store.TakeDamageNotice(), std::nullopt);  // nothing opened yet
    // A damaged application key is reported as missing.
    EXPECT_FALSE(store.KeyExists(KeyOf(newer)));
    EXPECT_FALSE(store.KeyExists(KeyOf(older)));
    // Both damaged files come in one notice; using one of them again brings no second notice.
    const std::optional<QString> notice = store.TakeDamageNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(newerFile));
    EXPECT_TRUE(notice->contains(olderFile));
    EXPECT_EQ(store.TakeDamageNotice(), std::nullopt);
    EXPECT_FALSE(store.KeyExists(KeyOf(newer)));
    EXPECT_EQ(store.TakeDamageNotice(), std::nullopt);
}

TEST(SettingsFileSave, OnlyAFileThatCannotBeWrittenIsAFailure)
{
    // Damaged by someone else while the program runs: read again at the save,
    // and written anew all the same.
    {
        // The file is read while sound and then damaged on disk while the store is open; Sync must
        // still succeed and write RecordMode.
        const QString organization = FreshOrganization();
        const QString fileName = WriteSettingsFile(organization, "[General]\nContinuousSavePeriod=5\n");
        TQSettingsStore store;
        EXPECT_EQ(store.GetValue(KeyOf(organization), "ContinuousSavePeriod"), TRegValue(std::int32_t{5}));
        WriteSettingsFile(organization, "poškozeno\npoškozeno\n");
        store.SetValue(KeyOf(organization), "RecordMode", std::int32_t{1});
        EXPECT_NO_THROW(store.Sync());
        EXPECT_TRUE(ReadText(fileName).contains(QStringLiteral("RecordMode=1"))) << ReadText(fileName).toStdString();
    }
    // The folder of the file cannot be made: a file stands in its place.
    {
        const QString organization = FreshOrganization();
        const QString fileName = TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro"));
        // A plain file stands at the folder's path, so the folder cannot be created and the
        // settings file cannot be written.
        QFile blocker(QFileInfo(fileName).absolutePath());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TQSettingsStore store;
        store.SetValue(KeyOf(organization), "RecordMode", std::int32_t{1});
        // Sync must throw ERegistryException with a message naming the file; reaching the next
        // line means it did not throw.
        try {
            store.Sync();
            ADD_FAILURE() << "no failure reported";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(std::string(e.what()), "Nastavení nelze uložit do souboru '" + fileName.toStdString() + "'.");
        }
        // A save that fails is not damage, so no notice follows.
        EXPECT_EQ(store.TakeDamageNotice(), std::nullopt);
    }
}

TEST(SettingsFileInvalidValues, AreMentionedOnceAndReplacedByTheValueUsed)
{
    const QString organization = FreshOrganization();
    // ContinuousSavePeriod, RecordMode, AutostartRecording, BaudRate and ComNumber cannot be used
    // as read and AppendPeriod is below its range; SignalTextWidth has no range and DataBits=7 is
    // a usable integer, so those two stay as written.
    WriteSettingsFile(organization, "[General]\n"
                                    "ContinuousSavePeriod=abc\n"
                                    "AppendPeriod=0\n"
                                    "RecordMode=99\n"
                                    "AutostartRecording=ano\n"
                                    "SignalTextWidth=222\n"
                                    "\n[CommPort]\nBaudRate=99\nComNumber=1.5\nDataBits=7\n");
    struct TValues {
        std::int32_t Period = 0;
        std::int32_t AppendPeriod = 0;
        TRecordMode Mode = rmAll;
        bool Autostart = false;
        std::int32_t Width = 0;
        TBaudRate Baud = cbr110;
        std::int32_t ComNumber = 0;
        std::int32_t DataBits = 0;
    };
    // Building the entries anew for each TValues lets the same definitions load into first, second
    // and third.
    const auto entries = [](const QString& org, TValues& v) {
        const std::string key = "\\" + KeyOf(org);
        const std::string portKey = key + "\\CommPort";
        return std::vector<TSettingEntry>{
            SettingField(key, "ContinuousSavePeriod", v.Period, 60, 1, 86400),
            SettingField(key, "AppendPeriod", v.AppendPeriod, 60, 1, 86400),
            SettingChoice(key, "RecordMode", v.Mode, rmPartsChange, rmAll, rmPartsChange),
            SettingField(key, "AutostartRecording", v.Autostart, true),
            SettingField(key, "SignalTextWidth", v.Width, 170),
            SettingChoice(portKey, "BaudRate", v.Baud, cbr9600, cbr110, static_cast<TBaudRate>(BaudRateCount - 1)),
            SettingValue<std::int32_t>(portKey, "ComNumber", 1, [&v](std::int32_t n) { v.ComNumber = n; }),
            SettingValue<std::int32_t>(portKey, "DataBits", 8, [&v](std::int32_t n) { v.DataBits = n; }),
        };
    };
    // An unreadable value falls back to its default ("výchozí"), while a number out of range is
    // brought to the nearest limit, AppendPeriod=0 to 1; the mentions follow the order of the
    // entries, and the valid values have none.
    const std::string mentions = "zentaro: nastavení ContinuousSavePeriod=abc je neplatné, použije se výchozí 60\n"
                                 "zentaro: nastavení AppendPeriod=0 je neplatné, použije se 1\n"
                                 "zentaro: nastavení RecordMode=99 je neplatné, použije se výchozí 2\n"
                                 "zentaro: nastavení AutostartRecording=ano je neplatné, použije se výchozí true\n"
                                 "zentaro: nastavení BaudRate=99 je neplatné, použije se výchozí " +
                                 std::to_string(static_cast<int>(cbr9600)) +
                                 "\n"
                                 "zentaro: nastavení ComNumber=1.5 je neplatné, použije se výchozí 1\n";
    const auto expectUsed = [](const TValues& v) {
        EXPECT_EQ(v.Period, 60);
        EXPECT_EQ(v.AppendPeriod, 1);
        EXPECT_EQ(v.Mode, rmPartsChange);
        EXPECT_TRUE(v.Autostart);
        EXPECT_EQ(v.Width, 222);
        EXPECT_EQ(v.Baud, cbr9600);
        EXPECT_EQ(v.ComNumber, 1);
        EXPECT_EQ(v.DataBits, 7);
    };

    TQSettingsStore store;
    TRegistryEx reg(store);
    TValues first;
    TValues second;
    // Capturing starts before both rounds of loading, so a repeated mention would show in the text
    // compared below.
    testing::internal::CaptureStderr();
    for (const TSettingEntry& entry : entries(organization, first))
        entry.Load(reg);
    // Loaded again in the same run, nothing is mentioned twice.
    for (const TSettingEntry& entry : entries(organization, second))
        entry.Load(reg);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), mentions);
    expectUsed(first);
    expectUsed(second);
    // The values used replaced the ones that could not be.
    EXPECT_EQ(store.GetValue(KeyOf(organization), "AppendPeriod"), TRegValue(std::int32_t{1}));
    EXPECT_EQ(store.GetValue(KeyOf(organization), "RecordMode"), TRegValue(std::int32_t{rmPartsChange}));
    EXPECT_EQ(store.GetValue(KeyOf(organization, "CommPort"), "ComNumber"), TRegValue(std::int32_t{1}));

    // Saving the loaded values leaves the file with only usable values.
    for (const TSettingEntry& entry : entries(organization, first))
        if (entry.Save)
            entry.Save(reg);

    // The next start finds only usable values.
    auto [reopened, copy] = Reopened(store, organization);
    TRegistryEx next(*reopened);
    TValues third;
    // On the copy nothing is invalid any more, so standard error stays empty and the same values
    // are used.
    testing::internal::CaptureStderr();
    for (const TSettingEntry& entry : entries(copy, third))
        entry.Load(next);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectUsed(third);
}

}  // namespace
}  // namespace zentaro
