#pragma once

#include <QString>

#include "engine/work_port.h"
#include "ui/command_line.h"

// `vestrel --history [--json]`: the history file's alerts on standard output,
// a note on standard error when the file is damaged or holds no alert yet.
CommandLineAnswer answerHistory(vestrel::WorkPort& port, const QString& historyPath, bool json);
