// fuzz_syslog.cpp -- fuzz target: the syslog command on arbitrary words, every datagram that
// reaches the logger socket checked, with a logger socket of the target's own.
//
// Input: commands separated by the byte 0x1e, each made of words separated by 0x1f (C
// strings: a word ends at a zero byte), given to "syslog" after its name.  Each input starts
// from "syslog open fuzz none", so that every input means the same whenever it runs.
//
// The target moves into a private mount namespace whose /dev is a fresh tmpfs and binds its
// own datagram socket at /dev/log there, so the C library's logger talks to it and never to
// the machine's logger.  That needs root; without it the target ends at once with status 77
// (a skip), unless ZAVI_REQUIRE_LOGGER is set, when that is a failure.

#include "bexil/bexil.h"
#include "fuzz_tcl.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int exit_skip = 77;
constexpr std::size_t max_commands = 64;

int logger_socket = -1;

/*
 * no_logger --
 *      Ends the process when the private logger cannot be had: a skip, or a failure when
 *      the logger is required.
 */
[[noreturn]] void no_logger(const char *what)
{
    const bool required = std::getenv("ZAVI_REQUIRE_LOGGER") != nullptr
                          && *std::getenv("ZAVI_REQUIRE_LOGGER") != '\0';
    std::fprintf(stderr, "fuzz_syslog: %s: %s%s\n", what, std::strerror(errno),
                 required ? "" : " (skipped)");
    std::_Exit(required ? 1 : exit_skip);
}

/*
 * private_logger --
 *      Covers /dev with a tmpfs in a mount namespace of the process's own, binds the null
 *      and random devices from the real /dev into it, and binds a datagram socket at
 *      /dev/log.
 * Results:
 *      The socket, with a receive buffer large enough for one command's datagrams.
 */
int private_logger()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        no_logger("cannot make a private mount namespace (needs root)");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        no_logger("cannot make the mounts private");
    }
    static const char *const nodes[] = {"null", "zero", "random", "urandom"};
    int held[4];
    for (int i = 0; i < 4; ++i) {
        held[i] = ::open((std::string("/dev/") + nodes[i]).c_str(), O_PATH | O_CLOEXEC);
    }
    if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755,size=1m") != 0) {
        no_logger("cannot mount a tmpfs on /dev");
    }
    for (int i = 0; i < 4; ++i) {
        if (held[i] < 0) {
            continue;
        }
        const std::string target = std::string("/dev/") + nodes[i];
        const int stub = ::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        const std::string source = "/proc/self/fd/" + std::to_string(held[i]);
        if (stub < 0 || ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            fuzz::check_failed("cannot bind %s: %s", target.c_str(), std::strerror(errno));
        }
        ::close(stub);
        ::close(held[i]);
    }
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    if (sock < 0 || ::bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        fuzz::check_failed("cannot bind /dev/log: %s", std::strerror(errno));
    }
    const int room = 4 << 20;
    ::setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    return sock;
}

// The datagrams queued on the socket, oldest first.
std::vector<std::string> received()
{
    std::vector<std::string> out;
    static std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::recv(logger_socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return out;
        }
        out.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
}

bool same_ignoring_case(const std::string &a, const char *b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != b[i]) {
            return false;
        }
    }
    return true;
}

// The logger state that the commands so far have made: the identity that messages carry
// and whether [pid] is added.
struct LoggerState {
    std::string ident;
    bool pid = false;
};

/*
 * check_command --
 *      Runs one syslog command and compares its code, its result and the datagrams that it
 *      sent with what the words call for.
 */
void check_command(Tcl_Interp *ip, const std::vector<std::string> &args, LoggerState &state)
{
    std::vector<std::string> words{"syslog"};
    words.insert(words.end(), args.begin(), args.end());
    const fuzz::outcome r = fuzz::call(ip, words);
    const std::vector<std::string> got = received();

    int code = TCL_OK;
    std::string message;
    int priority = -1;
    if (args.empty()) {
        code = TCL_ERROR;
        message = "syslog: wrong # of arguments";
    } else if (args[0] == "log") {
        static const char *const levels[] = {"EMERG",   "ALERT",  "CRIT", "ERR",
                                             "WARNING", "NOTICE", "INFO", "DEBUG"};
        if (args.size() != 3) {
            code = TCL_ERROR;
            message = "wrong # of args to syslog log";
        } else {
            for (int level = 0; level < 8 && priority < 0; ++level) {
                if (same_ignoring_case(args[1], levels[level])) {
                    priority = 8 + level;   // LOG_USER
                }
            }
            if (priority < 0) {
                code = TCL_ERROR;
                message = "unknown error level";
            }
        }
    } else if (args[0] == "open") {
        if (args.size() != 3) {
            code = TCL_ERROR;
            message = "wrong # of args to syslog open";
        } else {
            state.ident = fuzz::leaving(args[1]);
            state.pid = same_ignoring_case(args[2], "PID");
        }
    } else if (args[0] == "close") {
        // The C library's closelog forgets the identity (a later message goes out under the
        // program's name) and keeps the options.
        state.ident = program_invocation_short_name;
    } else {
        code = TCL_ERROR;
        message = "syslog: unknown subcommand '" + args[0] + "'.";
    }
    if (r.code != code || r.result != message) {
        fuzz::check_failed("syslog %s gave %d '%s', expected %d '%s'",
                           fuzz::shown(args.empty() ? "" : args[0]).c_str(), r.code,
                           fuzz::shown(r.result).c_str(), code, fuzz::shown(message).c_str());
    }
    if (got.size() != (priority < 0 ? 0u : 1u)) {
        fuzz::check_failed("syslog sent %zu datagrams", got.size());
    }
    if (priority >= 0) {
        // "<PRI>Mmm dd hh:mm:ss IDENT[PID]: MESSAGE"
        const std::string head = "<" + std::to_string(priority) + ">";
        std::string tail = state.ident;
        if (state.pid) {
            tail += "[" + std::to_string(::getpid()) + "]";
        }
        tail += ": " + fuzz::leaving(args[2]);
        const std::string &d = got[0];
        if (d.compare(0, head.size(), head) != 0 || d.size() != head.size() + 16 + tail.size()
            || d.compare(head.size() + 16, std::string::npos, tail) != 0) {
            fuzz::check_failed("datagram '%s', expected '%s' ... '%s'", fuzz::shown(d).c_str(),
                               head.c_str(), fuzz::shown(tail).c_str());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    logger_socket = private_logger();
    Tcl_Interp *ip = fuzz::interp();
    if (Bexil_Init(ip) != TCL_OK) {
        fuzz::check_failed("Bexil_Init: %s", Tcl_GetStringResult(ip));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Tcl_Interp *ip = fuzz::interp();
    LoggerState state;
    check_command(ip, {"open", "fuzz", "none"}, state);
    const std::vector<std::string> commands =
        fuzz::split(std::string_view(reinterpret_cast<const char *>(data), size), fuzz::command_sep);
    for (std::size_t c = 0; c < commands.size() && c < max_commands; ++c) {
        std::vector<std::string> args = fuzz::split(commands[c], fuzz::word_sep);
        if (args.size() == 1 && args[0].empty()) {
            args.clear();
        }
        for (std::string &w : args) {
            w = fuzz::c_string(w);
        }
        check_command(ip, args, state);
    }
    Tcl_ResetResult(ip);
    return 0;
}
