#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/interval_text.h"
#include "engine/name_patterns.h"
#include "engine/settings.h"
#include "engine/slots.h"

namespace vestrel {

// What one watch is about, taken from the window's settings once at
// activation: later edits in the window wait for the next activation.
struct Watch {
    SlotTexts folders;  // exactly as typed; a blank one is not watched
    std::int32_t intervalSeconds = kDefaultInterval;
    std::string soundFile;
    std::shared_ptr<const NamePatterns> ignore = std::make_shared<const NamePatterns>();

    // The watch the settings describe. Throws Error with the interval field's
    // message when their interval is no whole number or lies outside 5..600.
    static Watch of(const Settings& settings);

    int folderCount() const;
    // The folders that are not blank, slot 1 first.
    std::vector<std::string> namedFolders() const;
};

}  // namespace vestrel
