#pragma once

#include <string>
#include <string_view>

#include "engine/ini_file.h"
#include "engine/interval_text.h"
#include "engine/slots.h"

namespace vestrel {

inline constexpr const char* kSettingsFileName = "vestrel.INI";
// The settings file in a directory (which may or may not end in '/').
std::string settingsFilePath(const std::string& directory);

// The user's choices as the settings file keeps them. Texts are bytes exactly
// as stored: a folder or file name need not be UTF-8.
struct Settings {
    SlotTexts folders;      // Start/Dir1..Dir5, exactly as typed
    std::string soundFile;  // Opts/Wav
    // Opts/Nsecs: the interval field's text as it shows it, right-aligned in
    // ten characters; whether it is a valid interval is activation's question.
    std::string interval = intervalToText(kDefaultInterval);
    bool startAtLogin = false;  // Opts/AutoStart
    std::string ignore;         // Opts/Ignore: patterns separated by ';'
    // Opts/AlertCommand: the user's own, edited in the file only. The program
    // never writes it, and runs it only as read at the alert (see
    // platform/alert_command_setting.h), from a file no one else may write.
    std::string alertCommand;
    // Opts/PushUrl: where each alert is also sent; empty: nowhere. Used at the
    // alert only as read then from a file no one else may write, as
    // AlertCommand is.
    std::string pushUrl;
    // Opts/PushFormat: "ntfy" or "json" (see push_request.h), kept as given;
    // edited in the file only.
    std::string pushFormat;

    bool operator==(const Settings&) const = default;
};

// What the settings file holds, and why not all of it could be taken.
struct StoredSettings {
    Settings settings;
    // "Value is not valid for this field type" when Nsecs is no whole number:
    // the interval then stays 60 and AutoStart is not read (unchecked); every
    // other value is read all the same.
    std::string error;
};

// Reads every key; a missing key gives its default. Nsecs is taken as the
// interval field takes a text (blanks around ignored, "$" and "0x" for
// hexadecimal, empty is 0) and kept as the field would show it.
StoredSettings ReadSettings(const IniFile& ini);

// The AlertCommand key as stored, empty when there is none.
std::string readAlertCommand(const IniFile& ini);
// The same, from the whole text of a settings file.
std::string readAlertCommand(std::string_view settingsText);

// Writes Dir1..Dir5, Wav, Nsecs, AutoStart and Ignore in that order, then
// PushUrl and PushFormat ("ntfy" when none is given) when there is a PushUrl
// to write or one to clear, each in place, all in one replacement of the file. A failing save
// throws Error("Unable to write to <path>", see IniFile::writeValues) and leaves the file as it
// was. AlertCommand is left as it is.
void WriteSettings(IniFile& ini, const Settings& settings);

}  // namespace vestrel
