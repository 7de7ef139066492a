#include "ui/app/qsettings_store.h"

#include "core/settings/registry_ex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <vector>

namespace zentaro {

namespace {

const QString StringPrefix = QStringLiteral("@String(");

std::vector<std::string> SplitKey(const std::string& key)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start < key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string::npos)
            end = key.size();
        if (end > start)
            components.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool IsSoftware(const std::string& component)
{
    return QString::fromStdString(component).compare(u"Software", Qt::CaseInsensitive) == 0;
}

bool IsBelowOrSame(const std::string& candidate, const std::string& key)
{
    if (key.empty())
        return true;
    return candidate == key || (candidate.size() > key.size() && candidate.compare(0, key.size(), key) == 0 &&
                                candidate[key.size()] == '\\');
}

// QSettings takes '/' and '\' in a name as group separators; '%' is escaped
// too so that unescaping is exact.
QString EscapeName(const std::string& name)
{
    QString result;
    for (QChar c : QString::fromStdString(name)) {
        if (c == u'%')
            result += QStringLiteral("%25");
        else if (c == u'/')
            result += QStringLiteral("%2F");
        else if (c == u'\\')
            result += QStringLiteral("%5C");
        else
            result += c;
    }
    return result;
}

std::string UnescapeName(const QString& name)
{
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView rest = QStringView(name).sliced(i);
        if (rest.startsWith(u"%25")) {
            result += u'%';
            i += 2;
        } else if (rest.startsWith(u"%2F", Qt::CaseInsensitive)) {
            result += u'/';
            i += 2;
        } else if (rest.startsWith(u"%5C", Qt::CaseInsensitive)) {
            result += u'\\';
            i += 2;
        } else {
            result += name[i];
        }
    }
    return result.toStdString();
}

std::optional<std::int32_t> ParseInteger(const std::string& text)
{
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Only the canonical form, so that "007" or "-0" stay texts.
    if (result.ec != std::errc() || result.ptr != end || std::to_string(value) != text)
        return std::nullopt;
    return value;
}

std::optional<double> ParseFloat(const std::string& text)
{
    const bool marked = text.find_first_of(".eE") != std::string::npos || text == "inf" || text == "-inf" ||
                        text == "nan" || text == "-nan";
    if (!marked)
        return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

// What a text read from a file stands for, before any @String(...) wrapping.
std::optional<TRegValue> TypedValue(const std::string& text)
{
    if (text == "true")
        return TRegValue(true);
    if (text == "false")
        return TRegValue(false);
    if (auto i = ParseInteger(text))
        return TRegValue(*i);
    if (auto d = ParseFloat(text))
        return TRegValue(*d);
    return std::nullopt;
}

QString FormatFloat(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (!ParseFloat(text))
        text += ".0";
    return QString::fromStdString(text);
}

QVariant Encode(const TRegValue& value)
{
    struct TVisitor {
        QVariant operator()(std::int32_t v) const { return QString::number(v); }
        QVariant operator()(bool v) const { return v ? QStringLiteral("true") : QStringLiteral("false"); }
        QVariant operator()(double v) const { return FormatFloat(v); }
        QVariant operator()(const TRegBinary& v) const
        {
            return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
        }
        QVariant operator()(const std::string& v) const
        {
            const QString text = QString::fromStdString(v);
            if (text.startsWith(u'@') || TypedValue(v))
                return QString(StringPrefix + text + u')');
            return text;
        }
    };
    return std::visit(TVisitor{}, value);
}

// A value other than binary data as QSettings read it. A hand-written value
// with unquoted commas is a list; File restores most of them as written, the
// rest (with quotes or escapes in them) come back joined.
QString Joined(const QVariant& value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                    : value.toString();
}

std::optional<QString> Unwrapped(const QString& text)
{
    if (text.startsWith(StringPrefix) && text.endsWith(u')'))
        return text.sliced(StringPrefix.size(), text.size() - StringPrefix.size() - 1);
    return std::nullopt;
}

std::optional<TRegValue> Decode(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return TRegValue(TRegBinary(bytes.begin(), bytes.end()));
    }
    const QString text = Joined(value);
    if (auto wrapped = Unwrapped(text))
        return TRegValue(wrapped->toStdString());
    const std::string utf8 = text.toStdString();
    if (auto typed = TypedValue(utf8))
        return typed;
    return TRegValue(utf8);
}

// The text a value was written as: a typed-looking one as it stands, a
// wrapped one without its wrapping; nothing for binary data.
std::optional<QString> TextOf(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    const QString text = Joined(value);
    if (auto wrapped = Unwrapped(text))
        return wrapped;
    return text;
}

// A key of an INI file as QSettings reads it: "\" separates groups, %XX and
// %UXXXX stand for one character.
QString UnescapeIniKey(const QByteArray& key)
{
    QString result;
    qsizetype plainStart = 0;
    const auto flushPlain = [&](qsizetype end) {
        result += QString::fromUtf8(key.sliced(plainStart, end - plainStart));
    };
    for (qsizetype i = 0; i < key.size();) {
        const char c = key[i];
        if (c == '\\') {
            flushPlain(i);
            result += u'/';
            plainStart = ++i;
            continue;
        }
        if (c == '%' && i + 1 < key.size()) {
            const qsizetype digits = key[i + 1] == 'U' ? 4 : 2;
            const qsizetype first = i + 1 + (digits == 4 ? 1 : 0);
            bool ok = false;
            const int code = first + digits <= key.size() ? key.sliced(first, digits).toInt(&ok, 16) : 0;
            if (ok) {
                flushPlain(i);
                result += QChar(static_cast<char16_t>(code));
                i = first + digits;
                plainStart = i;
                continue;
            }
        }
        ++i;
    }
    flushPlain(key.size());
    return result;
}

// QSettings reads an unquoted value with commas as a list and drops the
// blanks around each comma, so "Záznamy 2,5 m" would come back as
// "Záznamy 2, 5 m". This program never writes a list: such a value was
// written by hand and is one text, put back here as it stands in the file.
// Only lines without quotes, escapes or comments are taken, and only where
// the line is what QSettings read as that list.
void KeepCommasAsWritten(QSettings& settings, const QByteArray& content)
{
    QString section;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            const qsizetype end = line.indexOf(']');
            const QString name = UnescapeIniKey(line.sliced(1, (end < 0 ? line.size() : end) - 1));
            section = name.compare(u"general", Qt::CaseInsensitive) == 0 ? QString() : name + u'/';
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || line.startsWith(';'))
            continue;
        const QByteArray written = line.sliced(equals + 1).trimmed();
        if (!written.contains(',') || written.startsWith('@') || written.contains('"') || written.contains('\\') ||
            written.contains(';'))
            continue;
        const QString key = section + UnescapeIniKey(line.first(equals).trimmed());
        const QVariant read = settings.value(key);
        const QString text = QString::fromUtf8(written);
        QStringList parts = text.split(u',');
        for (QString& part : parts)
            part = part.trimmed();
        if (read.typeId() == QMetaType::QStringList && read.toStringList() == parts)
            settings.setValue(key, text);
    }
}

// What counts as a damaged settings file, kept simple: one that QSettings
// cannot parse (a line that is neither "[section]", "key=value" nor
// ";comment", or a section without its "]"), or one holding a NUL byte, which
// neither QSettings nor a text editor writes: random bytes, a file zeroed by
// a crash. An empty file is a settings key without values.
bool IsDamaged(QSettings& settings, const QByteArray& content)
{
    // QSettings parses a section when it is first used; allKeys parses them
    // all, so that their errors show in the status.
    settings.allKeys();
    return settings.status() == QSettings::FormatError || content.contains('\0');
}

// Moves a damaged file aside to "<name>.poskozeny-YYYYMMDD-HHMMSS"; returns
// the new name, or nothing when it could not be moved.
std::optional<QString> SetAside(const QString& fileName)
{
    const QString base = fileName + QStringLiteral(".poskozeny-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = base;
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = base + u'-' + QString::number(n);
    if (!QFile::rename(fileName, backup))
        return std::nullopt;
    return backup;
}

std::unique_ptr<QSettings> OpenFile(const QString& organization, const QString& application)
{
    auto settings =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    // The user's own values only: no organisation-wide or system files.
    settings->setFallbacksEnabled(false);
    return settings;
}

// The folder that holds the organisations' folders. Asked of QSettings for a
// placeholder rather than for a real file: QSettings reads the file it is
// made for and Qt shares that reading with the next QSettings of the same
// file, which then no longer reports the file's format errors.
QString UserFolder()
{
    const QString placeholder =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("o"), QStringLiteral("a")).fileName();
    return QFileInfo(QFileInfo(placeholder).absolutePath()).absolutePath();
}

std::vector<std::string> SortedUnique(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

// A key path split into what QSettings needs.
struct TQSettingsStore::TLocation {
    std::vector<std::string> Components;
    bool InFile = false;
    QString Organization;
    QString Application;
    QString Group;  // '/'-separated, escaped; empty for the file's root
};

TQSettingsStore::TQSettingsStore() = default;

TQSettingsStore::~TQSettingsStore()
{
    for (auto& [name, settings] : FFiles)
        settings->sync();
}

QString TQSettingsStore::FileNameOf(const QString& organization, const QString& application)
{
    return UserFolder() + u'/' + organization + u'/' + application + QStringLiteral(".conf");
}

TQSettingsStore::TLocation TQSettingsStore::Locate(const std::string& key) const
{
    TLocation location;
    location.Components = SplitKey(key);
    if (location.Components.size() >= 3 && IsSoftware(location.Components[0])) {
        location.InFile = true;
        location.Organization = QString::fromStdString(location.Components[1]);
        location.Application = QString::fromStdString(location.Components[2]);
        QStringList groups;
        for (std::size_t i = 3; i < location.Components.size(); ++i)
            groups.append(EscapeName(location.Components[i]));
        location.Group = groups.join(u'/');
    }
    return location;
}

// Opening a file checks it once. A damaged file is moved aside before
// anything reads from it or writes over it, and the settings start empty as
// at a first start; otherwise values with commas are put back as written.
QSettings& TQSettingsStore::File(const QString& organization, const QString& application) const
{
    auto& settings = FFiles[{organization, application}];
    if (!settings) {
        settings = OpenFile(organization, application);
        const QString fileName = settings->fileName();
        QByteArray content;
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        if (!IsDamaged(*settings, content)) {
            KeepCommasAsWritten(*settings, content);
        } else {
            const auto backup = SetAside(fileName);
            // A new QSettings: the old one keeps the format error as the first
            // error of its life, and would hide a save that fails behind it.
            settings.reset();
            settings = OpenFile(organization, application);
            FDamageNotices.push_back(
                backup ? QStringLiteral("Soubor s nastavením '%1' byl poškozený, program proto použije výchozí "
                                        "nastavení. Původní soubor je uschován jako '%2'.")
                             .arg(fileName, *backup)
                       : QStringLiteral("Soubor s nastavením '%1' je poškozený a nelze jej uschovat pod jiným jménem.")
                             .arg(fileName));
        }
    }
    return *settings;
}

bool TQSettingsStore::FileHasContent(const QString& organization, const QString& application) const
{
    QSettings& settings = File(organization, application);
    return QFileInfo::exists(settings.fileName()) || !settings.allKeys().isEmpty();
}

bool TQSettingsStore::KeyExists(const std::string& key) const
{
    if (key.empty() || FCreatedKeys.count(key) != 0)
        return true;
    const TLocation location = Locate(key);
    if (location.InFile) {
        if (!FileHasContent(location.Organization, location.Application))
            return false;
        if (location.Group.isEmpty())
            return true;
        QSettings& settings = File(location.Organization, location.Application);
        settings.beginGroup(location.Group);
        const bool exists = !settings.allKeys().isEmpty();
        settings.endGroup();
        return exists;
    }
    if (location.Components.empty() || !IsSoftware(location.Components[0]))
        return false;
    if (location.Components.size() == 1)
        return true;
    return !SubKeyNames(key).empty();
}

void TQSettingsStore::CreateKey(const std::string& key)
{
    const TLocation location = Locate(key);
    std::string path;
    for (const std::string& component : location.Components) {
        path += path.empty() ? component : "\\" + component;
        FCreatedKeys.insert(path);
    }
    if (location.InFile && !FileHasContent(location.Organization, location.Application)) {
        // An empty file is an application key without values.
        const QString fileName = File(location.Organization, location.Application).fileName();
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw ERegistryException("Nastavení nelze uložit do souboru '" + fileName.toStdString() + "'.");
    }
}

void TQSettingsStore::ForgetCreatedKeys(const std::string& key)
{
    for (auto it = FCreatedKeys.begin(); it != FCreatedKeys.end();) {
        if (IsBelowOrSame(*it, key))
            it = FCreatedKeys.erase(it);
        else
            ++it;
    }
}

void TQSettingsStore::DeleteKey(const std::string& key)
{
    const TLocation location = Locate(key);
    ForgetCreatedKeys(key);
    if (!location.InFile)
        return;
    QSettings& settings = File(location.Organization, location.Application);
    if (!location.Group.isEmpty()) {
        settings.remove(location.Group);
        return;
    }
    const QString fileName = settings.fileName();
    settings.clear();
    settings.sync();
    FFiles.erase({location.Organization, location.Application});
    QFile::remove(fileName);
}

std::vector<std::string> TQSettingsStore::SubKeyNames(const std::string& key) const
{
    const TLocation location = Locate(key);
    std::vector<std::string> names;
    for (const std::string& created : FCreatedKeys) {
        if (created.size() > key.size() && IsBelowOrSame(created, key)) {
            const std::string rest = key.empty() ? created : created.substr(key.size() + 1);
            if (rest.find('\\') == std::string::npos)
                names.push_back(rest);
        }
    }
    if (location.InFile) {
        if (FileHasContent(location.Organization, location.Application)) {
            QSettings& settings = File(location.Organization, location.Application);
            settings.beginGroup(location.Group);
            for (const QString& group : settings.childGroups()) {
                // A hand-written name that starts with a separator ("\x" or
                // "%2Fx") gives an empty group, "a%5Cb" one holding a '\': no
                // key path leads to them, and listing them sent copying a key
                // round in circles.
                std::string name = UnescapeName(group);
                if (!name.empty() && name.find('\\') == std::string::npos)
                    names.push_back(std::move(name));
            }
            settings.endGroup();
        }
        return SortedUnique(std::move(names));
    }
    if (location.Components.empty()) {
        names.emplace_back("Software");
        return SortedUnique(std::move(names));
    }
    if (!IsSoftware(location.Components[0]) || location.Components.size() > 2)
        return SortedUnique(std::move(names));

    // Organisations are folders holding settings files, applications the
    // files themselves.
    const QDir root(UserFolder());
    const QStringList filter{QStringLiteral("*.conf")};
    if (location.Components.size() == 1) {
        for (const QString& organization : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!QDir(root.filePath(organization)).entryList(filter, QDir::Files).isEmpty())
                names.push_back(organization.toStdString());
        for (const auto& [file, settings] : FFiles)
            if (!settings->allKeys().isEmpty())
                names.push_back(file.first.toStdString());
    } else {
        const QString organization = QString::fromStdString(location.Components[1]);
        for (const QFileInfo& file : QDir(root.filePath(organization)).entryInfoList(filter, QDir::Files))
            names.push_back(file.completeBaseName().toStdString());
        for (const auto& [file, settings] : FFiles)
            if (file.first == organization && !settings->allKeys().isEmpty())
                names.push_back(file.second.toStdString());
    }
    return SortedUnique(std::move(names));
}

std::vector<std::string> TQSettingsStore::ValueNames(const std::string& key) const
{
    const TLocation location = Locate(key);
    std::vector<std::string> names;
    if (!location.InFile || !FileHasContent(location.Organization, location.Application))
        return names;
    QSettings& settings = File(location.Organization, location.Application);
    settings.beginGroup(location.Group);
    for (const QString& name : settings.childKeys())
        names.push_back(UnescapeName(name));
    settings.endGroup();
    return SortedUnique(std::move(names));
}

std::optional<QVariant> TQSettingsStore::StoredValue(const std::string& key, const std::string& name) const
{
    const TLocation location = Locate(key);
    if (!location.InFile || !FileHasContent(location.Organization, location.Application))
        return std::nullopt;
    QSettings& settings = File(location.Organization, location.Application);
    settings.beginGroup(location.Group);
    const QString escaped = EscapeName(name);
    std::optional<QVariant> value;
    if (settings.contains(escaped))
        value = settings.value(escaped);
    settings.endGroup();
    return value;
}

std::optional<TRegValue> TQSettingsStore::GetValue(const std::string& key, const std::string& name) const
{
    const auto value = StoredValue(key, name);
    return value ? Decode(*value) : std::nullopt;
}

std::optional<std::string> TQSettingsStore::GetText(const std::string& key, const std::string& name) const
{
    const auto value = StoredValue(key, name);
    if (!value)
        return std::nullopt;
    const auto text = TextOf(*value);
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

void TQSettingsStore::SetValue(const std::string& key, const std::string& name, const TRegValue& value)
{
    const TLocation location = Locate(key);
    if (!location.InFile)
        throw ERegistryException("Do klíče '" + key + "' nelze ukládat hodnoty.");
    QSettings& settings = File(location.Organization, location.Application);
    settings.beginGroup(location.Group);
    settings.setValue(EscapeName(name), Encode(value));
    settings.endGroup();
}

bool TQSettingsStore::DeleteValue(const std::string& key, const std::string& name)
{
    const TLocation location = Locate(key);
    if (!location.InFile || !FileHasContent(location.Organization, location.Application))
        return false;
    QSettings& settings = File(location.Organization, location.Application);
    settings.beginGroup(location.Group);
    const QString escaped = EscapeName(name);
    const bool exists = settings.contains(escaped);
    if (exists) {
        // QSettings removes a group of the same name with the value; a
        // sub-key of that name must survive.
        std::vector<std::pair<QString, QVariant>> subKey;
        settings.beginGroup(escaped);
        for (const QString& inner : settings.allKeys())
            subKey.emplace_back(inner, settings.value(inner));
        settings.endGroup();
        settings.remove(escaped);
        for (const auto& [inner, innerValue] : subKey)
            settings.setValue(escaped + u'/' + inner, innerValue);
    }
    settings.endGroup();
    return exists;
}

void TQSettingsStore::Sync()
{
    for (auto& [name, settings] : FFiles) {
        settings->sync();
        // QSettings keeps the first error it met. Only AccessError says that
        // the file could not be written; a FormatError is about what it read
        // (damaged meanwhile by someone else), and the file is written anew
        // all the same.
        if (settings->status() == QSettings::AccessError)
            throw ERegistryException("Nastavení nelze uložit do souboru '" + settings->fileName().toStdString() + "'.");
    }
}

std::optional<QString> TQSettingsStore::TakeDamageNotice()
{
    if (FDamageNotices.empty())
        return std::nullopt;
    const QString notice = QStringList(FDamageNotices.begin(), FDamageNotices.end()).join(QStringLiteral("\n\n"));
    FDamageNotices.clear();
    return notice;
}

TAccessCodes ReadExpectedAccessCodes()
{
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Korvel"),
                     QStringLiteral("Zentaro"));
    system.setFallbacksEnabled(false);
    const auto read = [&system](const QString& name, const char* builtIn) {
        if (!system.contains(name))
            return std::string(builtIn);
        const QVariant value = system.value(name);
        return (value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString())
            .toStdString();
    };
    TAccessCodes codes;
    codes.Supervisor = read(QStringLiteral("SupervisorAccessCode"), "pq7Rm2vexa");
    codes.Debug = read(QStringLiteral("DebugAccessCode"), "51kd9hzt0c");
    return codes;
}

}  // namespace zentaro
