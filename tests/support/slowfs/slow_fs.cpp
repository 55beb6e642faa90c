// Serves a FUSE mount as a mirror of a backing directory, turning each kernel request into system
// calls on descriptors. The node table in Mirror maps the kernel's node ids to pinned backing
// files: lookups and creations add references to it, forgets take them away, and its mutex guards
// it across the worker threads. Lookup, getattr, opendir and readdir first pass the gate, which
// may delay, hold or fail them; other requests go straight to the backing file. Handlers reach the
// table through the session's user data, so the SlowFs that owns it must outlive the session.
#define FUSE_USE_VERSION 312

#include "tests/support/slowfs/slow_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tests/support/slowfs/gate.h"

namespace vestrel::slowfs {

namespace {

// A backing file or directory the kernel knows by a node id.  The O_PATH
// descriptor pins the backing inode, so its (st_dev, st_ino) cannot be
// reused by a new file while the kernel still remembers this node.
struct Node {
    // Owned by the node but closed by hand, in Mirror::forget() and ~Mirror(): Node has no
    // destructor to do it.
    int fd;
    // With ino, the node's key in Mirror::byKey, kept so that forget() can find that entry without
    // another stat.
    dev_t dev;
    ino_t ino;
    // References the kernel holds: entry() adds one for each lookup answered, forget() takes them
    // back, and at 0 the node goes.
    std::uint64_t lookups;
    // Relative to the mount root, as last looked up or renamed through us;
    // the kernel looks names up again at every access, which keeps it fresh.
    std::string path;
};

// State of one open directory, carried between readdir calls as a pointer in fi->fh from
// onOpendir() to onReleasedir().
struct DirHandle {
    DIR* dir;
    // Where the stream stands for the kernel: the position after the last entry sent, so a pending
    // entry does not count.
    off_t offset = 0;
    dirent* entry = nullptr;  // read but not yet sent: it did not fit
};

// The root needs its own case: "/" and "a" give "/a", where plain joining would give "//a"; "/a"
// and "b" give "/a/b".
std::string join(const std::string& parent, const char* name) {
    return parent == "/" ? "/" + std::string(name) : parent + "/" + name;
}

// Opening this path reopens the very inode the descriptor pins, even after a rename: procPath(7)
// is "/proc/self/fd/7".
std::string procPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Reads errno, so the system call must be the argument itself, with nothing run in between.
int errorOf(int result) {
    return result == 0 ? 0 : errno;
}

// Out of descriptors, every lookup fails: said once, since a test would
// otherwise only see its scans end early.
int openFailed() {
    // Copied first, since printing may change errno.
    const int error = errno;
    static std::atomic<bool> said{false};
    // Both limits count, the process's own (EMFILE) and the system's (ENFILE); the exchange lets a
    // single thread print when several fail together.
    if ((error == EMFILE || error == ENFILE) && !said.exchange(true)) {
        std::fprintf(stderr,
                     "vestrel_slowfs: out of file descriptors (one per node the kernel "
                     "remembers); lookups fail with %s\n",
                     ::strerrorname_np(error));
    }
    return error;
}

}  // namespace

// The node table shared by all worker threads. Each node is in both maps, by id in nodes and by
// (device, inode) in byKey, and the two must change together under the mutex. It is not recursive:
// find(), fdOf(), pathOf(), entry(), forget() and renamed() take it themselves, so none may be
// called with it held.
struct Mirror {
    // Takes over rootFd, which the destructor closes with the other nodes' descriptors.
    Mirror(int rootFd, Gate& gate) : gate(gate) {
        struct stat st {};
        ::fstatat(rootFd, "", &st, AT_EMPTY_PATH);
        nodes.emplace(FUSE_ROOT_ID,
                      std::make_unique<Node>(Node{rootFd, st.st_dev, st.st_ino, 1, "/"}));
        // Registered like any other node, so a lookup that arrives at the root's inode answers the
        // root's id instead of making a second node.
        byKey.emplace(std::pair(st.st_dev, st.st_ino), FUSE_ROOT_ID);
    }
    ~Mirror() {
        for (auto& [id, node] : nodes) ::close(node->fd);
    }

    Node* find(fuse_ino_t id) {
        std::lock_guard lock(mutex);
        auto it = nodes.find(id);
        return it == nodes.end() ? nullptr : it->second.get();
    }
    // The kernel only names nodes it has not forgotten, so these stay valid
    // for the whole request.
    int fdOf(fuse_ino_t id) {
        Node* node = find(id);
        // With -1 the system call that gets it fails with EBADF, so an unknown id becomes an error
        // reply without a check in each handler.
        return node == nullptr ? -1 : node->fd;
    }
    // Answers a copy, made under the lock: another thread's lookup or rename may assign the node's
    // path at any moment, and a caller may wait in the gate with it.
    std::string pathOf(fuse_ino_t id) {
        std::lock_guard lock(mutex);
        auto it = nodes.find(id);
        return it == nodes.end() ? std::string("/") : it->second->path;
    }

    // Looks name up in parent and counts one more kernel reference to it.
    int entry(fuse_ino_t parent, const char* name, fuse_entry_param& e) {
        // O_PATH needs no read permission on the file and does not block on a FIFO; O_NOFOLLOW
        // pins a symbolic link itself, not its target.
        const int fd = ::openat(fdOf(parent), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return openFailed();
        struct stat st {};
        if (::fstatat(fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        // Built before the lock is taken, because pathOf() locks the same mutex.
        const std::string path = join(pathOf(parent), name);
        std::lock_guard lock(mutex);
        const auto key = std::pair(st.st_dev, st.st_ino);
        fuse_ino_t id;
        auto known = byKey.find(key);
        // One inode is one node, whatever its names. If /a and /b are hard links, looking up /a
        // makes node 2 with one reference; looking up /b then answers node 2 again, now with two
        // references and the path /b. The node keeps its first descriptor, so the new one is
        // closed.
        if (known != byKey.end()) {
            id = known->second;
            Node& node = *nodes.at(id);
            ++node.lookups;
            node.path = path;
            ::close(fd);
        } else {
            // Ids count up and are not reused, so a forgotten id cannot come to mean another file.
            id = nextId++;
            nodes.emplace(id, std::make_unique<Node>(Node{fd, st.st_dev, st.st_ino, 1, path}));
            byKey.emplace(key, id);
        }
        e = fuse_entry_param{};
        e.ino = id;
        e.attr = st;
        // Only the reply shows the rule's owner; the backing file keeps its own.
        e.attr.st_uid = gate.ownerOf(path, st.st_uid);
        // Zero timeouts make the kernel ask again at each access, so a rule changed a moment ago
        // applies to the next one.
        e.attr_timeout = 0;
        e.entry_timeout = 0;
        return 0;
    }

    // Drops count references, and at zero the node with its descriptor. The kernel batches them: a
    // node looked up three times may go with one forget of 3.
    void forget(fuse_ino_t id, std::uint64_t count) {
        std::lock_guard lock(mutex);
        auto it = nodes.find(id);
        // The root stays for as long as the mirror does, whatever the kernel forgets.
        if (it == nodes.end() || id == FUSE_ROOT_ID) return;
        Node& node = *it->second;
        // Capped, since the counter is unsigned: taking 3 from 2 would wrap to a huge number and
        // keep the node for good.
        node.lookups -= std::min(count, node.lookups);
        if (node.lookups > 0) return;
        auto key = byKey.find(std::pair(node.dev, node.ino));
        // The key is erased only if it still leads to this node, so another node's entry is left
        // alone.
        if (key != byKey.end() && key->second == id) byKey.erase(key);
        ::close(node.fd);
        nodes.erase(it);
    }

    // After a rename through us the rules must see the new name at once.
    void renamed(fuse_ino_t parent, const char* name) {
        struct stat st {};
        // A plain stat rather than entry(), which would count a reference the kernel does not know
        // of. On failure the old path stays until the next lookup.
        if (::fstatat(fdOf(parent), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        const std::string path = join(pathOf(parent), name);
        std::lock_guard lock(mutex);
        auto known = byKey.find(std::pair(st.st_dev, st.st_ino));
        // A file the kernel has not looked up has no node, and so no path to correct.
        if (known != byKey.end()) nodes.at(known->second)->path = path;
    }

    Gate& gate;
    // Giving files away takes privilege, so giveToCaller() does nothing for an ordinary user.
    const bool ownNewFiles = ::geteuid() == 0;
    std::mutex mutex;
    // Nodes are held by pointer so that one found by find() stays put when another thread's
    // insertion rehashes the map.
    std::unordered_map<fuse_ino_t, std::unique_ptr<Node>> nodes;
    std::map<std::pair<dev_t, ino_t>, fuse_ino_t> byKey;
    fuse_ino_t nextId = FUSE_ROOT_ID + 1;
};

namespace {

// The user data is what SlowFs::userData() gave to the session.
Mirror& mirrorOf(fuse_req_t req) {
    return *static_cast<Mirror*>(fuse_req_userdata(req));
}

void replyError(fuse_req_t req, int error) {
    fuse_reply_err(req, error);
}

// Sends an entry whose reference entry() has already counted; without the forget below, a dropped
// reply would keep the node and its descriptor open until exit.
void replyEntry(fuse_req_t req, Mirror& m, const fuse_entry_param& e) {
    // The kernel dropped the request (its caller was killed): it will never
    // forget the reference the lookup took.
    if (fuse_reply_entry(req, &e) == -ENOENT) m.forget(e.ino, 1);
}

void replyAttr(fuse_req_t req, fuse_ino_t ino) {
    Mirror& m = mirrorOf(req);
    struct stat st {};
    if (::fstatat(m.fdOf(ino), "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
        return replyError(req, errno);
    }
    // The same owner rule as in entry(), so that lookup and getattr agree on who owns a file.
    st.st_uid = m.gate.ownerOf(m.pathOf(ino), st.st_uid);
    fuse_reply_attr(req, &st, 0);
}

// New files made as root for another user go to that user, as on a share.
void giveToCaller(fuse_req_t req, Mirror& m, int parentFd, const char* name) {
    if (!m.ownNewFiles) return;
    const fuse_ctx* caller = fuse_req_ctx(req);
    if (caller->uid == 0 && caller->gid == 0) return;
    if (::fchownat(parentFd, name, caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW) != 0) {
        std::perror("vestrel_slowfs: fchownat");
    }
}

// Answers a mknod, mkdir or symlink made with result.
void replyMade(fuse_req_t req, fuse_ino_t parent, const char* name, int result) {
    Mirror& m = mirrorOf(req);
    // errno still comes from the caller's system call, so nothing that may change it can go before
    // this check.
    if (result != 0) return replyError(req, errno);
    // Before entry(), whose stat then already sees the new owner.
    giveToCaller(req, m, m.fdOf(parent), name);
    fuse_entry_param e;
    if (int error = m.entry(parent, name, e)) return replyError(req, error);
    replyEntry(req, m, e);
}

// May run on another thread than the one waiting in passGate(), whose Interruption it gets.
void interrupted(fuse_req_t req, void* interruption) {
    mirrorOf(req).gate.interrupt(*static_cast<Interruption*>(interruption));
}

// The gate's rules for a request, which may keep it waiting.  A caller that
// is killed meanwhile cannot die before its request is answered, so the
// kernel's interrupt ends the wait with EINTR, as on a share whose callers
// may be killed while the server does not answer.
int passGate(fuse_req_t req, Operation operation, const std::string& path) {
    Mirror& m = mirrorOf(req);
    // Lives in this stack frame, so the callback must be unregistered before returning, or a late
    // interrupt would reach a dead object.
    Interruption interruption;
    // Called at once if the interrupt came first.
    fuse_req_interrupt_func(req, interrupted, &interruption);
    const int error = m.gate.pass(operation, path, &interruption);
    // Waits out an interrupt being delivered right now; none comes after.
    fuse_req_interrupt_func(req, nullptr, nullptr);
    return error;
}

void onInit(void*, fuse_conn_info* conn) {
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS) {
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    } else {
        std::fprintf(stderr, "vestrel_slowfs: the kernel serialises lookups in a directory\n");
    }
    // Plain readdir and no write-back cache: every stat is a lookup and a
    // getattr, as on a share without attribute caching.
    conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO | FUSE_CAP_WRITEBACK_CACHE);
}

// The gate comes first, with the path the name would have: a rule can thus delay or fail a lookup
// even of a name that does not exist.
void onLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    Mirror& m = mirrorOf(req);
    if (int error = passGate(req, Operation::lookup, join(m.pathOf(parent), name))) {
        return replyError(req, error);
    }
    fuse_entry_param e;
    if (int error = m.entry(parent, name, e)) return replyError(req, error);
    replyEntry(req, m, e);
}

void onForget(fuse_req_t req, fuse_ino_t ino, std::uint64_t count) {
    mirrorOf(req).forget(ino, count);
    // A forget has no answer; this only frees the request.
    fuse_reply_none(req);
}

void onForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
    Mirror& m = mirrorOf(req);
    for (size_t i = 0; i < count; ++i) m.forget(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void onGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    Mirror& m = mirrorOf(req);
    // The stat follows the wait, so the reply shows the file as it is once the request is let go.
    if (int error = passGate(req, Operation::getattr, m.pathOf(ino))) return replyError(req, error);
    replyAttr(req, ino);
}

// Applies the changes marked in valid, one after another. The first failure skips the rest, which
// keeps its errno for the reply, but changes already made stay. With an open file (fi not null)
// its own descriptor is used.
void onSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int valid, fuse_file_info* fi) {
    const int fd = mirrorOf(req).fdOf(ino);
    const std::string proc = procPath(fd);
    // O_PATH descriptors refuse fchmod and ftruncate: go through /proc.
    int result = 0;
    if (valid & FUSE_SET_ATTR_MODE) {
        result = fi ? ::fchmod(fi->fh, attr->st_mode) : ::chmod(proc.c_str(), attr->st_mode);
    }
    if (result == 0 && (valid & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID))) {
        // An id of -1 tells fchownat to leave that one as it is, so a chgrp alone does not touch
        // the user.
        const uid_t uid = (valid & FUSE_SET_ATTR_UID) ? attr->st_uid : static_cast<uid_t>(-1);
        const gid_t gid = (valid & FUSE_SET_ATTR_GID) ? attr->st_gid : static_cast<gid_t>(-1);
        result = ::fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    }
    if (result == 0 && (valid & FUSE_SET_ATTR_SIZE)) {
        result = fi ? ::ftruncate(fi->fh, attr->st_size) : ::truncate(proc.c_str(), attr->st_size);
    }
    // Times go last, since changing the size updates the modification time and would overwrite one
    // set earlier.
    if (result == 0 && (valid & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
        // Both start as "leave alone": a request for the modification time only changes times[1]
        // and keeps the access time.
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        // Tested first, because the kernel sets the plain ATIME flag along with the NOW one.
        if (valid & FUSE_SET_ATTR_ATIME_NOW) {
            times[0].tv_nsec = UTIME_NOW;
        } else if (valid & FUSE_SET_ATTR_ATIME) {
            times[0] = attr->st_atim;
        }
        if (valid & FUSE_SET_ATTR_MTIME_NOW) {
            times[1].tv_nsec = UTIME_NOW;
        } else if (valid & FUSE_SET_ATTR_MTIME) {
            times[1] = attr->st_mtim;
        }
        result = fi ? ::futimens(fi->fh, times)
                    : ::utimensat(fd, "", times, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    }
    if (result != 0) return replyError(req, errno);
    // Stats again rather than echoing attr, so the kernel gets what the backing file really took,
    // with the owner rule applied.
    replyAttr(req, ino);
}

void onReadlink(fuse_req_t req, fuse_ino_t ino) {
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(mirrorOf(req).fdOf(ino), "", target, sizeof target);
    if (n < 0) return replyError(req, errno);
    // readlinkat cuts a long target silently: a full buffer may mean a cut one, and leaves no room
    // for the terminating zero.
    if (n == sizeof target) return replyError(req, ENAMETOOLONG);
    target[n] = '\0';
    fuse_reply_readlink(req, target);
}

void onMknod(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, dev_t rdev) {
    replyMade(req, parent, name, ::mknodat(mirrorOf(req).fdOf(parent), name, mode, rdev));
}

void onMkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
    replyMade(req, parent, name, ::mkdirat(mirrorOf(req).fdOf(parent), name, mode));
}

void onSymlink(fuse_req_t req, const char* link, fuse_ino_t parent, const char* name) {
    replyMade(req, parent, name, ::symlinkat(link, mirrorOf(req).fdOf(parent), name));
}

void onLink(fuse_req_t req, fuse_ino_t ino, fuse_ino_t newParent, const char* newName) {
    Mirror& m = mirrorOf(req);
    const int newParentFd = m.fdOf(newParent);
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; /proc works for anyone but
    // follows a symbolic link.
    int result = ::linkat(m.fdOf(ino), "", newParentFd, newName, AT_EMPTY_PATH);
    if (result != 0 && errno == ENOENT) {
        result = ::linkat(AT_FDCWD, procPath(m.fdOf(ino)).c_str(), newParentFd, newName,
                          AT_SYMLINK_FOLLOW);
    }
    if (result != 0) return replyError(req, errno);
    fuse_entry_param e;
    if (int error = m.entry(newParent, newName, e)) return replyError(req, error);
    replyEntry(req, m, e);
}

void onUnlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    replyError(req, errorOf(::unlinkat(mirrorOf(req).fdOf(parent), name, 0)));
}

void onRmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
    replyError(req, errorOf(::unlinkat(mirrorOf(req).fdOf(parent), name, AT_REMOVEDIR)));
}

void onRename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent,
              const char* newName, unsigned int flags) {
    Mirror& m = mirrorOf(req);
    if (::renameat2(m.fdOf(parent), name, m.fdOf(newParent), newName, flags) != 0) {
        return replyError(req, errno);
    }
    m.renamed(newParent, newName);
    // An exchange leaves both names in place, so the file now at the old name has a new path too.
    if (flags & RENAME_EXCHANGE) m.renamed(parent, name);
    replyError(req, 0);
}

void onOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    const int fd =
        ::open(procPath(mirrorOf(req).fdOf(ino)).c_str(), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) return replyError(req, errno);
    fi->fh = static_cast<std::uint64_t>(fd);
    fi->keep_cache = 0;  // the backing file may change behind our back
    // The kernel sends no release for an open it dropped, so the descriptor must be closed here.
    if (fuse_reply_open(req, fi) == -ENOENT) ::close(fd);
}

void onCreate(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode,
              fuse_file_info* fi) {
    Mirror& m = mirrorOf(req);
    const int parentFd = m.fdOf(parent);
    const int fd = ::openat(parentFd, name, (fi->flags | O_CREAT | O_CLOEXEC) & ~O_NOFOLLOW, mode);
    if (fd < 0) return replyError(req, errno);
    giveToCaller(req, m, parentFd, name);
    fuse_entry_param e;
    // The reply needs a node as well as the open file: entry() opens its own O_PATH descriptor,
    // apart from fd.
    if (int error = m.entry(parent, name, e)) {
        ::close(fd);
        return replyError(req, error);
    }
    fi->fh = static_cast<std::uint64_t>(fd);
    fi->keep_cache = 0;
    // A dropped reply leaves two things to undo: the open file, which gets no release, and the
    // reference entry() counted.
    if (fuse_reply_create(req, &e, fi) == -ENOENT) {
        ::close(fd);
        m.forget(e.ino, 1);
    }
}

// Hands libfuse the descriptor and a position instead of a filled buffer, so it can splice the
// data to the kernel.
void onRead(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    fuse_bufvec data{};
    data.count = 1;
    data.buf[0].size = size;
    // FD_SEEK reads at pos and leaves the file's own offset alone, which parallel reads of one
    // open file would otherwise fight over.
    data.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
    data.buf[0].fd = static_cast<int>(fi->fh);
    data.buf[0].pos = offset;
    fuse_reply_data(req, &data, FUSE_BUF_SPLICE_MOVE);
}

void onWrite(fuse_req_t req, fuse_ino_t, const char* buffer, size_t size, off_t offset,
             fuse_file_info* fi) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    if (n < 0) return replyError(req, errno);
    // A short write is answered with the bytes really written, not with the size asked for.
    fuse_reply_write(req, static_cast<size_t>(n));
}

void onFlush(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    // Closing a duplicate reports delayed write errors without closing ours.
    replyError(req, errorOf(::close(::dup(static_cast<int>(fi->fh)))));
}

void onRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    replyError(req, 0);
}

void onFsync(fuse_req_t req, fuse_ino_t, int dataOnly, fuse_file_info* fi) {
    const int fd = static_cast<int>(fi->fh);
    replyError(req, errorOf(dataOnly ? ::fdatasync(fd) : ::fsync(fd)));
}

DirHandle& dirOf(fuse_file_info* fi) {
    return *reinterpret_cast<DirHandle*>(fi->fh);
}

void onOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    Mirror& m = mirrorOf(req);
    if (int error = passGate(req, Operation::opendir, m.pathOf(ino))) return replyError(req, error);
    // Opening "." gives a readable descriptor with a position of its own, which the node's O_PATH
    // one cannot offer.
    const int fd = ::openat(m.fdOf(ino), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return replyError(req, errno);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return replyError(req, error);
    }
    auto* handle = new DirHandle{dir};
    fi->fh = reinterpret_cast<std::uint64_t>(handle);
    fi->keep_cache = 0;
    fi->cache_readdir = 0;
    // After a successful reply the handle belongs to later requests and must not be touched here;
    // for a dropped one no releasedir comes, so it is freed.
    if (fuse_reply_open(req, fi) == -ENOENT) {
        ::closedir(dir);
        delete handle;
    }
}

void onReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info* fi) {
    Mirror& m = mirrorOf(req);
    if (int error = passGate(req, Operation::readdir, m.pathOf(ino))) return replyError(req, error);
    DirHandle& d = dirOf(fi);
    // Normally the kernel goes on where the last reply ended and no seek is needed. A rewind, say
    // to 0 from further on, moves the stream and drops the pending entry, which belonged to the
    // old position.
    if (offset != d.offset) {
        ::seekdir(d.dir, offset);
        d.entry = nullptr;
        d.offset = offset;
    }
    std::vector<char> buffer(size);
    size_t used = 0;
    while (true) {
        if (d.entry == nullptr) {
            // readdir answers null both at the end and on failure; only errno tells them apart, so
            // it is cleared first.
            errno = 0;
            d.entry = ::readdir(d.dir);
            if (d.entry == nullptr) {
                // With entries already gathered these are sent instead of the error. At the end
                // with none, the empty reply tells the kernel the listing is over.
                if (errno != 0 && used == 0) return replyError(req, errno);
                break;
            }
        }
        struct stat st {};
        st.st_ino = d.entry->d_ino;
        // Only the file type is passed on, moved to its place in a mode: DT_DIR, 4, becomes
        // 040000.
        st.st_mode = static_cast<mode_t>(DTTOIF(d.entry->d_type));
        // The position after this entry, which the kernel hands back as offset to continue from
        // there.
        const off_t next = d.entry->d_off;
        const size_t n =
            fuse_add_direntry(req, buffer.data() + used, size - used, d.entry->d_name, &st, next);
        // fuse_add_direntry answers the size needed and writes nothing if it does not fit. With
        // 4096 bytes and 4080 used, an entry of 32 exceeds the 16 left: it stays in d.entry, and
        // d.offset stays before it, so the next call sends it first.
        if (n > size - used) break;  // sent with the next call
        used += n;
        d.entry = nullptr;
        d.offset = next;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void onReleasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    // The last request on this handle: closing the stream also closes the descriptor opened in
    // onOpendir().
    DirHandle* handle = &dirOf(fi);
    ::closedir(handle->dir);
    delete handle;
    replyError(req, 0);
}

void onFsyncdir(fuse_req_t req, fuse_ino_t, int dataOnly, fuse_file_info* fi) {
    const int fd = ::dirfd(dirOf(fi).dir);
    replyError(req, errorOf(dataOnly ? ::fdatasync(fd) : ::fsync(fd)));
}

void onStatfs(fuse_req_t req, fuse_ino_t ino) {
    struct statvfs st {};
    if (::fstatvfs(mirrorOf(req).fdOf(ino), &st) != 0) return replyError(req, errno);
    fuse_reply_statfs(req, &st);
}

// Operations not set here stay null, and libfuse answers those itself. A new handler takes effect
// only once it is listed here.
fuse_lowlevel_ops makeOperations() {
    fuse_lowlevel_ops ops{};
    ops.init = onInit;
    ops.lookup = onLookup;
    ops.forget = onForget;
    ops.forget_multi = onForgetMulti;
    ops.getattr = onGetattr;
    ops.setattr = onSetattr;
    ops.readlink = onReadlink;
    ops.mknod = onMknod;
    ops.mkdir = onMkdir;
    ops.symlink = onSymlink;
    ops.link = onLink;
    ops.unlink = onUnlink;
    ops.rmdir = onRmdir;
    ops.rename = onRename;
    ops.open = onOpen;
    ops.create = onCreate;
    ops.read = onRead;
    ops.write = onWrite;
    ops.flush = onFlush;
    ops.release = onRelease;
    ops.fsync = onFsync;
    ops.opendir = onOpendir;
    ops.readdir = onReaddir;
    ops.releasedir = onReleasedir;
    ops.fsyncdir = onFsyncdir;
    ops.statfs = onStatfs;
    return ops;
}

}  // namespace

SlowFs::SlowFs(int rootFd, Gate& gate) : mirror_(std::make_unique<Mirror>(rootFd, gate)) {}

// Defaulted here, where Mirror is a complete type, because destroying it closes the nodes'
// descriptors.
SlowFs::~SlowFs() = default;

const fuse_lowlevel_ops& SlowFs::operations() {
    // Built once, at the first call; it can be shared because what belongs to one instance travels
    // through userData().
    static const fuse_lowlevel_ops ops = makeOperations();
    return ops;
}

// The session keeps this bare pointer and mirrorOf() casts it back to Mirror, so the two must
// agree on the type.
void* SlowFs::userData() {
    return mirror_.get();
}

}  // namespace vestrel::slowfs
