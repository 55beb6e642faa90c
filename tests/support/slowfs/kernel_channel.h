#pragma once

struct fuse_session;

namespace vestrel::slowfs {

class Gate;

// Routes a mounted session's traffic with the kernel through hooks, called
// after fuse_session_mount(); answers false if libfuse refused them.
//
// libfuse before 3.16 never tells the kernel that the file system takes
// parallel lookups, whatever init() asks for, so the kernel would serialise
// every lookup and readdir in a directory: the hooks add the flag to the
// INIT reply when the kernel offers it.  They also tell the gate once that
// reply is written: only then does the kernel apply it, and a lookup started
// earlier still takes the directory's lock.  And they count the requests in
// flight for the gate.
bool hookKernelChannel(fuse_session* session, Gate& gate);

}  // namespace vestrel::slowfs
