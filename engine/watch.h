#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/interval_text.h"
#include "engine/name_patterns.h"
#include "engine/slots.h"

namespace vestrel {

// What one watch is about, taken from the window once at activation: later
// edits in the window wait for the next activation.
struct Watch {
    SlotTexts folders;  // exactly as typed; a blank one is not watched
    std::int32_t intervalSeconds = kDefaultInterval;
    std::string sound;  // the sound file's text
    std::shared_ptr<const NamePatterns> ignore = std::make_shared<const NamePatterns>();

    int folderCount() const;
    // The folders that are not blank, slot 1 first.
    std::vector<std::string> namedFolders() const;
};

}  // namespace vestrel
