// The program's entry point: the command line, then the program.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/posix_file_system.h"
#include "platform/program_settings.h"
#include "platform/thread_work_port.h"
#include "ui/command_line.h"
#include "ui/history/history_command.h"
#include "ui/history/history_file.h"
#include "ui/program.h"

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// --help, --version and --history need neither a display nor the lock, so
// they also answer beside a running copy. The help names the settings file
// and says whether this copy is installed.
std::optional<int> answerOwnOptions(int argc, char* argv[], vestrel::WorkPort& work) {
    vestrel::PosixFileSystem fs;
    const auto answer = answerCommandLine(
        argumentsOf(argc, argv), QString::fromStdString(vestrel::programSettingsFilePath()),
        [&work](bool json) { return answerHistory(work, historyFilePath(), json); },
        vestrel::programCopy(fs) == vestrel::Copy::installed);
    if (!answer) return std::nullopt;
    std::fputs(answer->standardOutput.toLocal8Bit().constData(), stdout);
    std::fputs(answer->standardError.toLocal8Bit().constData(), stderr);
    return answer->exitStatus;
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto work = std::make_shared<vestrel::ThreadWorkPort>();
    if (const auto status = answerOwnOptions(argc, argv, *work)) return *status;
    const ProgramEnd end = runProgram(argc, argv, watchRequested(argumentsOf(argc, argv)), work);
    if (!end.threadsEnded) {
        // A thread from the port is still out past the end's deadline: stuck
        // in the kernel on a share that stopped answering (a scan, an open, a
        // read of the history), or waiting for the alert command to end. It
        // cannot be joined, and the static objects must not be torn down
        // under it: the settings are saved and the lock released, so the
        // process ends here.
        std::fflush(nullptr);
        std::_Exit(end.status);
    }
    return end.status;
}
