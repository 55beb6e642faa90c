#pragma once

#include <string>
#include <utility>

namespace vestrel {

// A folder only this user can enter, for files the program makes while it
// runs: $XDG_RUNTIME_DIR/vestrel when that is a safe place, otherwise a fresh
// folder made with mkdtemp in the temporary directory, removed again when this
// object ends. Never a fixed name in a folder shared with other users.
class PrivateRuntimeFolder {
  public:
    PrivateRuntimeFolder() = default;
    // `purpose` names what the folder is for in the message when it cannot be made.
    explicit PrivateRuntimeFolder(std::string purpose) : purpose_(std::move(purpose)) {}
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;
    ~PrivateRuntimeFolder();

    // The folder, made at the first call, and again when it has gone. Throws
    // Error("cannot make a private folder for <purpose>: <reason>") when
    // neither place can be used; the purpose is "converted sounds" unless given.
    const std::string& path();

  private:
    std::string purpose_ = "converted sounds";
    std::string path_;
    bool madeWithMkdtemp_ = false;
};

}  // namespace vestrel
