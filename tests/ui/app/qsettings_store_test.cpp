#include "ui/app/qsettings_store.h"

#include "core/settings/access_code.h"
#include "core/settings/registry_ex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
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
    static int counter = 0;
    return QStringLiteral("StoreTest%1").arg(++counter);
}

std::string KeyOf(const QString& organization, const std::string& rest = {})
{
    std::string key = "Software\\" + organization.toStdString() + "\\Zentaro";
    if (!rest.empty())
        key += "\\" + rest;
    return key;
}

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
    store.Sync();
    const QString copy = FreshOrganization();
    const QString target = TQSettingsStore::FileNameOf(copy, QStringLiteral("Zentaro"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    EXPECT_TRUE(QFile::copy(TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro")), target));
    return {std::make_unique<TQSettingsStore>(), copy};
}

const std::vector<std::pair<std::string, TRegValue>>& SampleValues()
{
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

TEST(QSettingsStore, EveryTypeSurvivesARestart)
{
    const QString organization = FreshOrganization();
    TQSettingsStore store;
    for (const auto& [name, value] : SampleValues()) {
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
    EXPECT_EQ(reopened->ValueNames(KeyOf(copy)).size(), SampleValues().size());
}

TEST(QSettingsStore, TheApplicationKeyIsTheWholeUserFile)
{
    const QString expected =
        QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Korvel/Zentaro.conf");
    EXPECT_EQ(TQSettingsStore::FileNameOf(QStringLiteral("Korvel"), QStringLiteral("Zentaro")), expected);
    EXPECT_EQ(TQSettingsStore::FileNameOf(QStringLiteral("Dravent"), QStringLiteral("Zentaro")),
              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Dravent/Zentaro.conf"));

    const QString organization = FreshOrganization();
    TQSettingsStore store;
    TRegistryEx reg(store);
    ASSERT_TRUE(reg.OpenKey("\\" + KeyOf(organization), true));
    reg.WriteBool("ReopenLastOpenedFile", true);
    reg.WriteString("DataDirectory", "/home/technik/Záznamy monitoringu");
    ASSERT_TRUE(reg.OpenKey("CommPort", true));
    reg.WriteInteger("BaudRate", 6);
    reg.WriteString("Name", "60");
    store.Sync();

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
    EXPECT_EQ(store.GetValue(key, "Width"), TRegValue(std::int32_t{100}));
    EXPECT_EQ(store.GetValue(key, "Flag"), TRegValue(false));
    EXPECT_EQ(store.GetValue(key, "Zoom"), TRegValue(0.5));
    EXPECT_EQ(store.GetValue(key, "Path"), TRegValue(std::string("/tmp/a b")));
    EXPECT_EQ(store.GetValue(key, "List"), TRegValue(std::string("a, b")));
    EXPECT_EQ(store.GetValue(key, "Code"), TRegValue(std::string("12345")));
    EXPECT_EQ(store.SubKeyNames(key), Names{"CommPort"});
    EXPECT_EQ(store.GetValue(KeyOf(organization, "CommPort"), "BaudRate"), TRegValue(std::int32_t{-3}));
    EXPECT_EQ(store.GetValue(key, "Missing"), std::nullopt);
}

TEST(QSettingsStore, KeysAndNamesWithSeparatorsSurviveARestart)
{
    const QString organization = FreshOrganization();
    TQSettingsStore store;
    store.SetValue(KeyOf(organization, "Forms\\a/b%2F"), "x\\y/z", std::int32_t{1});
    store.SetValue(KeyOf(organization, "Forms\\Main"), "Width", std::int32_t{2});
    auto [reopened, copy] = Reopened(store, organization);
    EXPECT_EQ(reopened->SubKeyNames(KeyOf(copy)), Names{"Forms"});
    EXPECT_EQ(reopened->SubKeyNames(KeyOf(copy, "Forms")), (Names{"Main", "a/b%2F"}));
    EXPECT_EQ(reopened->ValueNames(KeyOf(copy, "Forms\\a/b%2F")), Names{"x\\y/z"});
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "Forms\\a/b%2F"), "x\\y/z"), TRegValue(std::int32_t{1}));
}

TEST(QSettingsStore, CreatedKeysExistWithTheirAncestors)
{
    const QString organization = FreshOrganization();
    TQSettingsStore store;
    const std::string app = KeyOf(organization);
    EXPECT_FALSE(store.KeyExists(app));
    EXPECT_FALSE(store.KeyExists("Software\\" + organization.toStdString()));
    EXPECT_TRUE(store.KeyExists("Software"));

    store.CreateKey(KeyOf(organization, "Forms\\OptionsForm"));
    EXPECT_TRUE(store.KeyExists(app));
    EXPECT_TRUE(store.KeyExists(KeyOf(organization, "Forms")));
    EXPECT_TRUE(store.KeyExists(KeyOf(organization, "Forms\\OptionsForm")));
    EXPECT_FALSE(store.KeyExists(KeyOf(organization, "Forms\\Other")));
    EXPECT_EQ(store.SubKeyNames(KeyOf(organization, "Forms")), Names{"OptionsForm"});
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
    EXPECT_EQ(other.SubKeyNames(""), Names{"Software"});
}

TEST(QSettingsStore, ValuesAboveAnApplicationAreRefused)
{
    TQSettingsStore store;
    EXPECT_THROW(store.SetValue("Software\\Korvel", "X", std::int32_t{1}), ERegistryException);
    EXPECT_THROW(store.SetValue("", "X", std::int32_t{1}), ERegistryException);
    EXPECT_EQ(store.GetValue("Software", "X"), std::nullopt);
    EXPECT_FALSE(store.DeleteValue("Software\\Korvel", "X"));
}

TEST(QSettingsStore, OlderKeyIsCopiedWithTypesAndSubKeys)
{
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
    reg.CopyKey("\\" + KeyOf(older), "\\" + KeyOf(newer));
    EXPECT_TRUE(reg.KeyExists("\\" + KeyOf(older)));

    auto [reopened, copy] = Reopened(store, newer);
    EXPECT_EQ(reopened->GetValue(KeyOf(copy), "RecordMode"), TRegValue(std::int32_t{1}));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy), "AutostartRecording"), TRegValue(false));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy), "DataDirectory"), TRegValue(std::string("/data")));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "CommPort"), "ComNumber"), TRegValue(std::int32_t{3}));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "ErrorCodes\\4"), "Blob"), TRegValue(TRegBinary{1, 2, 3}));
    EXPECT_EQ(reopened->GetValue(KeyOf(copy, "ErrorCodes\\4"), "Scale"), TRegValue(0.25));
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
    EXPECT_FALSE(store.DeleteValue(app, "Forms"));
    EXPECT_EQ(store.GetValue(KeyOf(organization, "Forms\\Main"), "Width"), TRegValue(std::int32_t{3}));

    store.DeleteKey(KeyOf(organization, "Forms"));
    EXPECT_FALSE(store.KeyExists(KeyOf(organization, "Forms")));
    EXPECT_FALSE(store.KeyExists(KeyOf(organization, "Forms\\Main")));
    EXPECT_TRUE(store.KeyExists(KeyOf(organization, "CommPort")));

    auto [reopened, copy] = Reopened(store, organization);
    EXPECT_EQ(reopened->ValueNames(KeyOf(copy)), Names{"Keep"});
    EXPECT_EQ(reopened->SubKeyNames(KeyOf(copy)), Names{"CommPort"});

    const QString fileName = TQSettingsStore::FileNameOf(organization, QStringLiteral("Zentaro"));
    store.DeleteKey(app);
    EXPECT_FALSE(store.KeyExists(app));
    EXPECT_FALSE(QFileInfo::exists(fileName));
    EXPECT_EQ(store.GetValue(KeyOf(organization, "CommPort"), "DTR"), std::nullopt);
    store.Sync();
    EXPECT_FALSE(QFileInfo::exists(fileName));
}

// Codes are checked by a hash so that this file does not spell them out.
std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

class AccessCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system-wide folder is redirected into the throwaway home.
        const QString folder = QDir::homePath() + QStringLiteral("/system-xdg");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
        FileName = folder + QStringLiteral("/Korvel/Zentaro.conf");
        QFile::remove(FileName);
    }
    void TearDown() override { QFile::remove(FileName); }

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
    EXPECT_EQ(Fnv1a(codes.Supervisor), 0xe8fdb114bba8ad9eull);
    EXPECT_EQ(Fnv1a(codes.Debug), 0xb7bdd7f9634d845eull);
    EXPECT_FALSE(AccessCodeMatches("", codes.Supervisor));
    EXPECT_FALSE(QFileInfo::exists(FileName));
}

TEST_F(AccessCodes, SystemSettingsReplaceTheBuiltInCodes)
{
    WriteSystemFile("[General]\nSupervisorAccessCode=Sup-1\nDebugAccessCode=12345\n");
    const TAccessCodes codes = ReadExpectedAccessCodes();
    // Compared without printing: a failure must not show a code.
    EXPECT_TRUE(codes.Supervisor == "Sup-1");
    EXPECT_TRUE(codes.Debug == "12345");
    EXPECT_TRUE(AccessCodeMatches("Sup-1", codes.Supervisor));
}

TEST_F(AccessCodes, OneMissingValueTakesOnlyItsOwnBuiltInCode)
{
    WriteSystemFile("[General]\nDebugAccessCode=dbg\n");
    const TAccessCodes codes = ReadExpectedAccessCodes();
    EXPECT_EQ(Fnv1a(codes.Supervisor), 0xe8fdb114bba8ad9eull);
    EXPECT_TRUE(codes.Debug == "dbg");
}

TEST_F(AccessCodes, TheUserStoreNeverSeesTheSystemFile)
{
    WriteSystemFile("[General]\nSupervisorAccessCode=Sup-1\n");
    const TQSettingsStore store;
    EXPECT_EQ(store.GetValue("Software\\Korvel\\Zentaro", "SupervisorAccessCode"), std::nullopt);
    const Names names = store.ValueNames("Software\\Korvel\\Zentaro");
    EXPECT_EQ(std::find(names.begin(), names.end(), "SupervisorAccessCode"), names.end());
}

}  // namespace
}  // namespace zentaro
