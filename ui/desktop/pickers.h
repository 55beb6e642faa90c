#pragma once

#include <QString>

// Where the folder picker opens for a slot: the slot's text as typed, or the
// root of the file system when the slot is empty.
QString folderPickerStart(const QString& slotText);

// A chosen folder as its slot holds it: with one trailing "/".
QString slotTextForFolder(const QString& folder);
