#pragma once

#include <memory>

#include "platform/thread_work_port.h"

// How a run of the program ended: its exit status, and whether every thread
// it started through the port has ended too.
struct ProgramEnd {
    int status = 0;
    bool threadsEnded = true;
};

// The program with its window, for the copy that holds the single-instance
// lock; another copy hands over to it and ends. Runs until Exit or a
// termination signal; the settings are saved and the lock released on return.
ProgramEnd runProgram(int argc, char* argv[], bool watch,
                      const std::shared_ptr<vestrel::ThreadWorkPort>& work);
