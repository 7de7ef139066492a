#pragma once

#include "core/settings/key_value_store.h"

#include <QObject>

#include <string>

class QWidget;

namespace zentaro {

// Remembers the size, position and maximised state of top-level windows
// between runs, under RegistryKey + "\Forms\" + the window's objectName, as
// "Width", "Height", "Top", "Left" (pixels, the window's normal geometry) and
// "Maximized". On the first run a window keeps its size and is centred on the
// primary screen; a stored position is pulled back onto the available screens
// so that the window can always be grabbed.
// Thread: the main thread.
class TPersistentForm : public QObject {
    Q_OBJECT
public:
    // The root is the user's settings tree; it must outlive this object.
    explicit TPersistentForm(TKeyValueStore& root, QObject* parent = nullptr);

    // The settings key, such as "\Software\Korvel\Zentaro".
    std::string RegistryKey;

    // Restore before or while the window is shown, store while it still has
    // its geometry. Both throw std::invalid_argument for a window without an
    // objectName and ERegistryException when the settings cannot be written.
    void Load(QWidget& form);
    void Save(const QWidget& form);
    // Whether a placement of the window is stored (else Load makes the first).
    bool Stored(const QWidget& form) const;

    // Loads on every show and saves on every hide (closing hides) of the
    // window, for windows that have no show and close handlers of their own.
    // Throws as Load does for a window without a name; a settings failure
    // while showing or hiding leaves the window where it is.
    void Attach(QWidget& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string KeyOf(const QWidget& form) const;

    TKeyValueStore& FRoot;
};

}  // namespace zentaro
