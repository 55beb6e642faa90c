#define FUSE_USE_VERSION 312

#include "tests/support/slowfs/kernel_channel.h"

#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "tests/support/slowfs/gate.h"

namespace vestrel::slowfs {
namespace {

std::atomic<Gate*> channelGate{nullptr};
// The INIT request's id, from its reading to its answer.
std::atomic<std::uint64_t> initRequest{0};
std::atomic<bool> parallelOffered{false};

// Requests read and not yet answered.  Counted here rather than in the
// handlers: a handler still runs for a while after its reply has woken the
// caller, who may already have sent the next request.
std::mutex pendingMutex;
std::unordered_set<std::uint64_t> pending;

ssize_t readRequest(int fd, void* buffer, size_t size, void*) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return n;
    const auto* header = static_cast<const fuse_in_header*>(buffer);
    if (header->opcode == FUSE_INIT &&
        n >= static_cast<ssize_t>(sizeof(fuse_in_header) + sizeof(fuse_init_in))) {
        const auto* init = reinterpret_cast<const fuse_init_in*>(header + 1);
        parallelOffered = (init->flags & FUSE_PARALLEL_DIROPS) != 0;
        initRequest = header->unique;
    }
    // Forgets get no answer; an interrupt is about another request.
    const std::uint32_t op = header->opcode;
    if (op != FUSE_FORGET && op != FUSE_BATCH_FORGET && op != FUSE_INTERRUPT) {
        std::lock_guard lock(pendingMutex);
        if (pending.insert(header->unique).second) channelGate.load()->started();
    }
    return n;
}

ssize_t writeReply(int fd, iovec* iov, int count, void*) {
    const auto* header = static_cast<const fuse_out_header*>(iov[0].iov_base);
    {
        std::lock_guard lock(pendingMutex);
        if (pending.erase(header->unique) != 0) channelGate.load()->finished();
    }
    // libfuse sends a reply as its header and then its argument.
    bool initReply = false;
    if (count >= 2 && iov[1].iov_len >= sizeof(fuse_init_out)) {
        initReply = initRequest != 0 && header->unique == initRequest && header->error == 0;
        if (initReply && parallelOffered) {
            static_cast<fuse_init_out*>(iov[1].iov_base)->flags |= FUSE_PARALLEL_DIROPS;
        }
    }
    const ssize_t written = ::writev(fd, iov, count);
    // The kernel has applied the reply by the time the write returns.
    if (initReply && written >= 0) {
        initRequest = 0;
        channelGate.load()->markReady();
    }
    return written;
}

}  // namespace

bool hookKernelChannel(fuse_session* session, Gate& gate) {
    channelGate = &gate;
    static const fuse_custom_io io{writeReply, readRequest, nullptr, nullptr};
    return fuse_session_custom_io(session, &io, fuse_session_fd(session)) == 0;
}

}  // namespace vestrel::slowfs
