// with-logger.cpp -- runs a command with a system-logger socket of its own at /dev/log and
// records every datagram the command sends there, leaving the machine's own logging alone.
//
// Usage: with-logger OUTFILE COMMAND ?ARG ...?
//
// The command runs in a private mount namespace whose /dev is a fresh tmpfs holding the
// socket, the usual character devices (null, zero, full, random, urandom, tty) bound from the
// real /dev, and the fd, stdin, stdout and stderr links.  Each datagram that arrives becomes
// one line of OUTFILE, its bytes in lower-case hexadecimal, in order of arrival.  Datagrams
// are received while the command runs; once it has ended, those still queued are read too,
// so OUTFILE is complete when with-logger exits.
//
// Exit status: the command's own, or 128 + the signal that ended it; 77 (with the reason on
// standard error) when the private namespace cannot be made, e.g. without root; 70 for any
// other failure of its own; 64 for a wrong command line.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int exit_usage = 64;
constexpr int exit_failure = 70;
constexpr int exit_skip = 77;

// Largest datagram recorded whole; longer ones are reported as truncated.
constexpr std::size_t max_datagram = 1 << 20;

// A file descriptor that is closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// fail -- reports a failure of with-logger itself, with the system's reason, and ends it.
[[noreturn]] void fail(int status, const std::string &what)
{
    std::fprintf(stderr, "with-logger: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(status);
}

/*
 *----------------------------------------------------------------------
 * write_all --
 *	Writes a whole buffer to a file descriptor.
 * Results:
 *	None.
 * Side effects:
 *	Output on the descriptor; ends the process when writing fails.
 *----------------------------------------------------------------------
 */
void write_all(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(exit_failure, "cannot write the datagram file");
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

/*
 *----------------------------------------------------------------------
 * make_private_dev --
 *	Moves the process into a mount namespace of its own and covers /dev there with a tmpfs
 *	that holds only the nodes a command normally needs.
 * Results:
 *	None.
 * Side effects:
 *	New mount namespace; exits with the skip status when that is not permitted.
 *----------------------------------------------------------------------
 */
void make_private_dev()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        fail(exit_skip, "cannot make a private mount namespace (needs root)");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        fail(exit_skip, "cannot make the mounts private");
    }

    // Hold the real device nodes open before the new /dev hides them; the binds below reach
    // them again through /proc/self/fd.
    static const char *const nodes[] = {"null", "zero", "full", "random", "urandom", "tty"};
    std::vector<std::pair<std::string, Fd>> held;
    for (const char *name : nodes) {
        Fd fd(::open(("/dev/" + std::string(name)).c_str(), O_PATH | O_CLOEXEC));
        if (fd.valid()) {
            held.emplace_back(name, std::move(fd));
        }
    }

    if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755,size=1m") != 0) {
        fail(exit_skip, "cannot mount a tmpfs on /dev");
    }
    for (const auto &[name, fd] : held) {
        const std::string target = "/dev/" + name;
        Fd stub(::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
        if (!stub.valid()) {
            fail(exit_failure, "cannot create " + target);
        }
        const std::string source = "/proc/self/fd/" + std::to_string(fd.get());
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            fail(exit_failure, "cannot bind " + target);
        }
    }
    static const char *const links[][2] = {{"/proc/self/fd", "/dev/fd"},
                                           {"/proc/self/fd/0", "/dev/stdin"},
                                           {"/proc/self/fd/1", "/dev/stdout"},
                                           {"/proc/self/fd/2", "/dev/stderr"}};
    for (const auto &link : links) {
        if (::symlink(link[0], link[1]) != 0) {
            fail(exit_failure, std::string("cannot make ") + link[1]);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * bind_logger_socket --
 *	Makes the datagram socket at /dev/log that the C library's logger sends to.
 * Results:
 *	The socket.
 * Side effects:
 *	A socket node in the private /dev, writable by everyone.
 *----------------------------------------------------------------------
 */
Fd bind_logger_socket()
{
    Fd sock(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) {
        fail(exit_failure, "cannot make a datagram socket");
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    if (::bind(sock.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        fail(exit_failure, "cannot bind /dev/log");
    }
    if (::chmod("/dev/log", 0666) != 0) {
        fail(exit_failure, "cannot open /dev/log to everyone");
    }
    return sock;
}

/*
 *----------------------------------------------------------------------
 * record_pending --
 *	Reads every datagram queued on the socket without waiting and appends each to the
 *	datagram file as a line of hexadecimal.
 * Results:
 *	None.
 * Side effects:
 *	Output on the datagram file; a note on standard error for a truncated datagram.
 *----------------------------------------------------------------------
 */
void record_pending(int sock, int out, std::vector<char> &buffer)
{
    static const char digits[] = "0123456789abcdef";
    for (;;) {
        const ssize_t n = ::recv(sock, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            fail(exit_failure, "cannot receive from /dev/log");
        }
        std::size_t size = static_cast<std::size_t>(n);
        if (size > buffer.size()) {
            std::fprintf(stderr, "with-logger: a datagram of %zu bytes was cut to %zu\n", size,
                         buffer.size());
            size = buffer.size();
        }
        std::string line;
        line.reserve(2 * size + 1);
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(buffer[i]);
            line += digits[byte >> 4];
            line += digits[byte & 0x0f];
        }
        line += '\n';
        write_all(out, line.data(), line.size());
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 * main --
 *	Sets up the private /dev and its logger socket, runs the command, and records what it
 *	logs until it has ended.
 * Results:
 *	The exit status described at the top of this file.
 * Side effects:
 *	Writes the datagram file; runs the command.
 *----------------------------------------------------------------------
 */
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: with-logger OUTFILE COMMAND ?ARG ...?\n");
        return exit_usage;
    }
    Fd out(::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.valid()) {
        fail(exit_failure, std::string("cannot open ") + argv[1]);
    }

    make_private_dev();
    Fd sock = bind_logger_socket();

    sigset_t chld, saved;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    if (::sigprocmask(SIG_BLOCK, &chld, &saved) != 0) {
        fail(exit_failure, "cannot block SIGCHLD");
    }
    Fd sigs(::signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!sigs.valid()) {
        fail(exit_failure, "cannot make a signalfd");
    }

    const pid_t child = ::fork();
    if (child < 0) {
        fail(exit_failure, "cannot fork");
    }
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &saved, nullptr);
        ::execvp(argv[2], argv + 2);
        std::fprintf(stderr, "with-logger: cannot run %s: %s\n", argv[2], std::strerror(errno));
        ::_exit(127);
    }

    std::vector<char> buffer(max_datagram);
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{sock.get(), POLLIN, 0}, {sigs.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(exit_failure, "cannot poll");
        }
        if (fds[0].revents & POLLIN) {
            record_pending(sock.get(), out.get(), buffer);
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(sigs.get(), &info, sizeof info) == sizeof info) {
            }
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) {
                break;
            }
            if (done < 0 && errno != EINTR) {
                fail(exit_failure, "cannot wait for the command");
            }
        }
    }
    // Every send the command made has completed, so what it logged is queued by now.
    record_pending(sock.get(), out.get(), buffer);

    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
