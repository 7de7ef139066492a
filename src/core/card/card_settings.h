#pragma once

#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/settings/registry_ex.h"

#include <memory>
#include <string>

namespace zentaro {

// The user's choices about the card model, kept in the settings apart from the
// model itself: one sub-key per list position below keyPath.
// Thread: the main thread.

// Colour and list visibility of each error code.
void SaveErrorCodes(const TErrorCodeList& codes, TRegistryEx& registry, const std::string& keyPath);
void LoadErrorCodes(TErrorCodeList& codes, TRegistryEx& registry, const std::string& keyPath);

// The user's view of the signal catalogue.
void SaveCustomStateView(const TCardOneStateList& list, TRegistryEx& registry, const std::string& keyPath);
// Builds the user's view over copies of defaults and returns it; the caller
// replaces its list with the result.
std::unique_ptr<TCardOneStateList> LoadCustomStateView(const TCardOneStateList& defaults, TRegistryEx& registry,
                                                       const std::string& keyPath);

}  // namespace zentaro
