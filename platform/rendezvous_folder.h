#pragma once

#include <string>

namespace vestrel {

// Where the single-instance lock and the channel between copies live: the
// session's $XDG_RUNTIME_DIR when it is private, otherwise a folder of the
// user's own in the temporary directory, "vestrel-<uid>", made 0700. Either
// must pass privateFolderProblem before use, so that another user's files
// can neither stand in the way nor take the place of the first copy.
struct RendezvousFolder {
    std::string path;     // empty when refused
    std::string refusal;  // why, in words for stderr; empty when path is set
};

// runtimeDirectory: the value of XDG_RUNTIME_DIR, or null when unset.
RendezvousFolder rendezvousFolder(const char* runtimeDirectory,
                                  const std::string& temporaryDirectory);
// The same from the environment (XDG_RUNTIME_DIR, TMPDIR or /tmp).
RendezvousFolder rendezvousFolder();

// Empty when the path is a folder, not a link, of the effective user, that
// no one else may enter; otherwise what is wrong with it, the path included.
std::string privateFolderProblem(const std::string& path);

}  // namespace vestrel
