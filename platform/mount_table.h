#pragma once

#include <string>
#include <string_view>

namespace vestrel {

// The type of the mount that a path lies on ("ext4", "nfs4", "fuse.sshfs"),
// found from the mount table's text (/proc/self/mountinfo) and the path's
// text alone, so that a share that stopped answering is never asked.
// Symbolic links in the path are not followed; "" when no mount matches.
std::string mountTypeOf(const std::string& absolutePath, std::string_view mountinfo);

// By type name, the same kinds as isRemoteFileSystemType: a network or FUSE
// file system.
bool isRemoteMountType(std::string_view type);

// Whether the mount table places directory (absolute, or relative to the
// current directory) on a network or FUSE file system. False when unknown.
bool liesOnRemoteMount(const std::string& directory);

}  // namespace vestrel
