#pragma once

#include <string>

namespace vestrel {

// A folder only this user can enter, for files the program makes while it
// runs: $XDG_RUNTIME_DIR/vestrel when that is a safe place, otherwise a fresh
// folder made with mkdtemp in the temporary directory, removed again when this
// object ends. Never a fixed name in a folder shared with other users.
class PrivateRuntimeFolder {
  public:
    PrivateRuntimeFolder() = default;
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;
    ~PrivateRuntimeFolder();

    // The folder, made at the first call, and again when it has gone. Throws
    // Error("cannot make a private folder for converted sounds: <reason>")
    // when neither place can be used.
    const std::string& path();

  private:
    std::string path_;
    bool madeWithMkdtemp_ = false;
};

}  // namespace vestrel
