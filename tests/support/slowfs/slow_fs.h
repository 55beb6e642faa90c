#pragma once

#include <memory>

struct fuse_lowlevel_ops;

namespace vestrel::slowfs {

class Gate;
struct Mirror;

// A read-write mirror of a backing directory for libfuse's low-level API,
// with every lookup, getattr, opendir and readdir passed through the gate.
// Nothing is cached by the kernel: each stat reaches us.
class SlowFs {
  public:
    // Takes over rootFd, an O_PATH descriptor of the backing directory.
    SlowFs(int rootFd, Gate& gate);
    ~SlowFs();
    SlowFs(const SlowFs&) = delete;
    SlowFs& operator=(const SlowFs&) = delete;

    static const fuse_lowlevel_ops& operations();
    // What fuse_session_new must be given as its user data.
    void* userData();

  private:
    std::unique_ptr<Mirror> mirror_;
};

}  // namespace vestrel::slowfs
