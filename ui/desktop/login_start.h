#pragma once

#include <QString>

// The XDG autostart entry that starts this program watching (--watch) when
// the user logs in: $XDG_CONFIG_HOME/autostart/example.brenlow.Vestrel.desktop,
// ~/.config when XDG_CONFIG_HOME is unset.
namespace login_start {

QString entryPath();

// Writes the entry for the executable at its absolute path, making the
// folder when missing. Throws vestrel::Error("Unable to write to <path>").
void writeEntry(const QString& executable);

// Removes the entry, and nothing else; none there is fine. Throws
// vestrel::Error("Unable to remove <path>").
void removeEntry();

}  // namespace login_start
