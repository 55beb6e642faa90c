#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/directory_lister.h"
#include "engine/error.h"
#include "platform/posix_directory_lister.h"

namespace vestrel::testing {

// The real directories, with chosen ones (by the text a slot names them with)
// made to fail, hang or refuse, as a share that stops answering would. Scans
// still blocked in it when it goes are released first, and never touch it
// afterwards.
class ControlledLister : public DirectoryLister {
  public:
    ControlledLister() : state_(std::make_shared<State>()) {}
    ~ControlledLister() override { releaseAll(); }
    ControlledLister(const ControlledLister&) = delete;
    ControlledLister& operator=(const ControlledLister&) = delete;

    // Opening the directory fails with this reason.
    void failOpen(const std::string& directory, const std::string& reason) {
        std::lock_guard lock(state_->mutex);
        state_->openFailures[directory] = reason;
    }
    // Examining this entry of the directory fails with this reason ("" to heal).
    void failEntry(const std::string& directory, const std::string& name,
                   const std::string& reason) {
        std::lock_guard lock(state_->mutex);
        if (reason.empty())
            state_->entryFailures.erase(directory + '\0' + name);
        else
            state_->entryFailures[directory + '\0' + name] = reason;
    }
    // The entry is listed, then gone when examined.
    void vanish(const std::string& directory, const std::string& name) {
        std::lock_guard lock(state_->mutex);
        state_->vanished.insert(directory + '\0' + name);
    }
    // Reading the directory's names fails after its first `names` names.
    void failReading(const std::string& directory, std::size_t names, const std::string& reason) {
        std::lock_guard lock(state_->mutex);
        state_->readFailures[directory] = {names, reason};
    }
    // A snapshot refuses the directory's lines.
    void refuse(const std::string& directory) {
        std::lock_guard lock(state_->mutex);
        state_->refused.insert(directory);
    }
    // Opening the directory blocks until release().
    void hang(const std::string& directory) {
        std::lock_guard lock(state_->mutex);
        state_->held.insert(directory);
    }
    void release(const std::string& directory) {
        {
            std::lock_guard lock(state_->mutex);
            state_->held.erase(directory);
        }
        state_->changed.notify_all();
    }
    void releaseAll() {
        {
            std::lock_guard lock(state_->mutex);
            state_->held.clear();
        }
        state_->changed.notify_all();
    }
    // Every directory claims to be on a network file system, so that scans
    // keep many requests in flight.
    void pretendRemote() {
        std::lock_guard lock(state_->mutex);
        state_->remote = true;
    }
    // The directory claims to lie on this file system (as a share mounted
    // there, or the disk under it once the share is gone).
    void mount(const std::string& directory, FileSystemIdentity fileSystem) {
        std::lock_guard lock(state_->mutex);
        state_->mounts[directory] = fileSystem;
    }
    void heal() {
        std::lock_guard lock(state_->mutex);
        state_->openFailures.clear();
        state_->entryFailures.clear();
        state_->readFailures.clear();
        state_->vanished.clear();
        state_->refused.clear();
    }
    // How many scans are blocked here right now.
    int blocked() const {
        std::lock_guard lock(state_->mutex);
        return state_->blocked;
    }
    // How many times an entry of the directory was examined.
    int stats(const std::string& directory, const std::string& name) const {
        std::lock_guard lock(state_->mutex);
        auto found = state_->stats.find(directory + '\0' + name);
        return found == state_->stats.end() ? 0 : found->second;
    }
    // How many times the directory was opened.
    int opens(const std::string& directory) const {
        std::lock_guard lock(state_->mutex);
        auto found = state_->opens.find(directory);
        return found == state_->opens.end() ? 0 : found->second;
    }

    std::unique_ptr<OpenDirectory> open(const std::string& directory, ListStatus& status) override {
        std::shared_ptr<State> state = state_;  // outlives this object if need be
        {
            std::unique_lock lock(state->mutex);
            ++state->opens[directory];
            ++state->blocked;
            state->changed.wait(lock, [&] { return !state->held.contains(directory); });
            --state->blocked;
            if (state->refused.contains(directory)) throw Error("Unable to insert a line");
            if (auto failure = state->openFailures.find(directory);
                failure != state->openFailures.end()) {
                status = ListStatus::failed(failure->second);
                return nullptr;
            }
        }
        std::unique_ptr<OpenDirectory> real = state->real.open(directory, status);
        if (!real) return nullptr;
        return std::make_unique<Controlled>(std::move(real), state, directory);
    }

  private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        PosixDirectoryLister real;
        std::map<std::string, std::string> openFailures;
        std::map<std::string, std::string> entryFailures;
        std::map<std::string, std::pair<std::size_t, std::string>> readFailures;
        std::set<std::string> vanished;
        std::set<std::string> refused;
        std::set<std::string> held;
        std::map<std::string, int> opens;
        std::map<std::string, int> stats;
        std::map<std::string, FileSystemIdentity> mounts;
        int blocked = 0;
        bool remote = false;
    };

    class Controlled : public OpenDirectory {
      public:
        Controlled(std::unique_ptr<OpenDirectory> real, std::shared_ptr<State> state,
                   std::string directory)
            : real_(std::move(real)), state_(std::move(state)), directory_(std::move(directory)) {}
        bool remote() const override {
            std::lock_guard lock(state_->mutex);
            return state_->remote || real_->remote();
        }
        FileSystemIdentity fileSystem() const override {
            std::lock_guard lock(state_->mutex);
            auto found = state_->mounts.find(directory_);
            return found == state_->mounts.end() ? real_->fileSystem() : found->second;
        }
        ListStatus readNames(const std::function<void(std::string_view)>& sink) override {
            std::pair<std::size_t, std::string> failure{SIZE_MAX, {}};
            {
                std::lock_guard lock(state_->mutex);
                if (auto found = state_->readFailures.find(directory_);
                    found != state_->readFailures.end())
                    failure = found->second;
            }
            std::size_t given = 0;
            ListStatus status = real_->readNames([&](std::string_view name) {
                if (given++ < failure.first) sink(name);
            });
            if (given > failure.first) return ListStatus::failed(failure.second);
            return status;
        }
        ListStatus stat(const char* name, EntryStatus& status) override {
            {
                std::lock_guard lock(state_->mutex);
                const std::string key = directory_ + '\0' + name;
                ++state_->stats[key];
                if (auto found = state_->entryFailures.find(key);
                    found != state_->entryFailures.end())
                    return ListStatus::failed(found->second);
                if (state_->vanished.contains(key)) return ListStatus::missing();
            }
            return real_->stat(name, status);
        }

      private:
        std::unique_ptr<OpenDirectory> real_;
        std::shared_ptr<State> state_;
        std::string directory_;
    };

    std::shared_ptr<State> state_;
};

}  // namespace vestrel::testing
