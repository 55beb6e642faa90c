#pragma once

#include <string>
#include <string_view>

#include "engine/change_records.h"

namespace vestrel {

// A change record as one line of JSON (with its line end), for scripts that
// need names exactly as they are on disk:
//   {"kind":"Added","path":"/srv/a.txt","slot":1,"after":{...}}
//   {"kind":"Unreachable","path":"/srv/share/","reason":"no longer mounted","slot":2}
//   {"kind":"Renamed","path":"/srv/a.txt","new_path":"/srv/b.txt","slot":1,"before":..,"after":..}
// A path, new path or reason that is not valid UTF-8 goes, byte for byte, as
// base64 in "path_base64" ("new_path_base64", "reason_base64") instead.
// "before" and "after" hold what either scan knew of the entry
// (entryStateJson).
std::string alertRecordJsonLine(const ChangeRecord& record);

// {"stamp":..,"size":..,"mtime_ns":..,"type":"file","inode":..,"device":..}
std::string entryStateJson(const EntryState& state);

// The text as a JSON string, quotes included; the text must be valid UTF-8.
std::string jsonString(std::string_view text);
// Standard base64 (RFC 4648) with padding.
std::string base64(std::string_view bytes);

}  // namespace vestrel
