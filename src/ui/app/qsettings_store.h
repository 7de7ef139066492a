#pragma once

#include "core/settings/key_value_store.h"
#include "core/settings/registry_ex.h"

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QSettings;

namespace zentaro {

// The user's settings as a key tree over QSettings INI files. The key
// "Software\<Org>\<App>" is the whole file of that organisation and
// application in the user scope (~/.config/Org/App.conf on Linux); its
// sub-keys are the file's groups. So "Software\Korvel\Zentaro\CommPort" is the
// group [CommPort] of ~/.config/Korvel/Zentaro.conf and the older
// "Software\Dravent\Zentaro" is ~/.config/Dravent/Zentaro.conf.
//
// INI files keep only text, so values are written in a form that reads back
// as the same type after a restart: integers in decimal ("60"), booleans as
// "true"/"false", floats always with a point or an exponent ("2.0", "1e+20"),
// binary data as Qt's @ByteArray(...), and texts as they are unless they would
// read back as one of those, in which case they are wrapped in @String(...).
// A hand-written value reads as the type it looks like, and through GetText
// as the text it is, so a text reader gets "12345" or "true" as written. An
// unquoted hand-written value with commas is one text, exactly as written.
//
// A damaged file (one QSettings cannot parse, or one holding a NUL byte) is
// moved aside to "<file>.poskozeny-YYYYMMDD-HHMMSS" when it is first opened,
// and its settings start empty as at a first start; TakeDamageNotice gives
// the text that tells the user. Sync reports only a file that could not be
// written.
//
// Keys above an application ("Software", "Software\<Org>") list what is on
// disk but hold no values; deleting them forgets only keys created in this
// run. INI files cannot keep an empty group, so a sub-key without values
// exists only until the program ends. Names may contain any character.
// System-wide files are never consulted.
// Thread: the main thread.
class TQSettingsStore : public TTextValueStore {
public:
    TQSettingsStore();
    // Writes pending changes; a failure is not reported here, call Sync first.
    ~TQSettingsStore() override;
    TQSettingsStore(const TQSettingsStore&) = delete;
    TQSettingsStore& operator=(const TQSettingsStore&) = delete;

    bool KeyExists(const std::string& key) const override;
    void CreateKey(const std::string& key) override;
    void DeleteKey(const std::string& key) override;
    std::vector<std::string> SubKeyNames(const std::string& key) const override;
    std::vector<std::string> ValueNames(const std::string& key) const override;
    std::optional<TRegValue> GetValue(const std::string& key, const std::string& name) const override;
    std::optional<std::string> GetText(const std::string& key, const std::string& name) const override;
    // Throws ERegistryException for a key above an application.
    void SetValue(const std::string& key, const std::string& name, const TRegValue& value) override;
    bool DeleteValue(const std::string& key, const std::string& name) override;

    // Writes pending changes to disk; throws ERegistryException when a file
    // cannot be written.
    void Sync();

    // What to tell the user about damaged settings files found since the last
    // call, once: which file, and where its copy was kept. Files are opened
    // when a key in them is first used.
    std::optional<QString> TakeDamageNotice();

    // The file that holds the key "Software\<organization>\<application>".
    static QString FileNameOf(const QString& organization, const QString& application);

private:
    struct TLocation;

    TLocation Locate(const std::string& key) const;
    QSettings& File(const QString& organization, const QString& application) const;
    bool FileHasContent(const QString& organization, const QString& application) const;
    void ForgetCreatedKeys(const std::string& key);
    std::optional<QVariant> StoredValue(const std::string& key, const std::string& name) const;

    mutable std::map<std::pair<QString, QString>, std::unique_ptr<QSettings>> FFiles;
    // Keys created in this run, with their ancestors, whether or not they
    // hold values yet.
    std::set<std::string> FCreatedKeys;
    // Filled when File first opens a damaged file.
    mutable std::vector<QString> FDamageNotices;
};

// The codes that unlock the supervisor and debug modes. They come from the
// system-wide settings and are only ever compared (AccessCodeMatches), never
// written, shown or logged.
struct TAccessCodes {
    std::string Supervisor;
    std::string Debug;
};

// Reads "SupervisorAccessCode" and "DebugAccessCode" of the system-wide
// settings of organisation "Korvel", application "Zentaro"
// (/etc/xdg/Korvel/Zentaro.conf on Linux); a missing value takes the
// program's built-in code.
// Thread: the main thread.
TAccessCodes ReadExpectedAccessCodes();

}  // namespace zentaro
