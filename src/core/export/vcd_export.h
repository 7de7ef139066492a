#pragma once

#include "core/card/card_state.h"
#include "core/export/record_export.h"

#include <string>
#include <string_view>

namespace zentaro {

class TExportFile;

// Writes the record as a value change dump. Returns false when the job asked
// to stop (the caller drops the file).
//
// Every catalogue signal switched on (every one with allSignals) becomes a
// variable: a one-bit wire for two states, otherwise a vector just wide
// enough for its state count. The machine state and the card error number are
// always there, as 8-bit vectors. Variables sit in one scope per catalogue
// group under the top scope "zentaro"; the events are the 8-bit vector
// "udalost" of the scope "udalosti", holding an event's kind at its sample's
// time and 0 from the next sample with a later time on. Time runs in whole
// milliseconds from the first sample and never goes back. Only changes are
// written. The file is plain ASCII: the event kinds' captions in the header's
// comments lose their accents like the names do.
bool WriteVcd(const TExportSource& source, bool allSignals, TExportFile& file, TJobProgress* job);

// The name a caption gets in the dump: Czech letters lose their accents, any
// other character outside [A-Za-z0-9_] becomes '_', runs of '_' shrink to
// one and none is left at either end, a leading digit gets a '_' before it;
// an empty result is "signal". ("Bezpečnostní obvod" -> "Bezpecnostni_obvod")
std::string VcdIdentifier(std::string_view caption);

// Bits of a variable with stateCount states: the smallest n with
// 2^n >= stateCount, at least 1 and at most 8.
int VcdWidth(int stateCount);

// The Czech caption of a catalogue group ("Bezpečnostní obvody"); its scope
// name is VcdIdentifier of it.
const char* VcdGroupCaption(TCardStateGroup group);

}  // namespace zentaro
