/*
 * Maps slot text to a picker start and a chosen folder back; "/" stays "/".
 */
#include "ui/desktop/pickers.h"

QString folderPickerStart(const QString& slotText) {
    return slotText.isEmpty() ? QStringLiteral("/") : slotText;
}

QString slotTextForFolder(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}
