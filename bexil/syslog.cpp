// syslog.cpp -- the syslog command: scripts open, write to and close the system log.
//
// The logger connection belongs to the process, so every interpreter that has the command
// shares it.  The logger keeps a pointer to the identity it was opened under, so the command
// keeps its own copy of that text for as long as the logger may use it.

#include "bexil.h"

#include "boundary.h"

#include <syslog.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// One row of a keyword table: a name and the number it stands for.
struct NamedValue {
    const char *name;
    int value;
};

// One row of a subcommand table: a name and the procedure that handles it.
struct SubCommand {
    const char *name;
    Tcl_CmdProc *proc;
};

// Levels of "syslog log", matched with ASCII case ignored.
const NamedValue slogLevels[] = {
    {"EMERG", LOG_EMERG},
    {"ALERT", LOG_ALERT},
    {"CRIT", LOG_CRIT},
    {"ERR", LOG_ERR},
    {"WARNING", LOG_WARNING},
    {"NOTICE", LOG_NOTICE},
    {"INFO", LOG_INFO},
    {"DEBUG", LOG_DEBUG},
    {nullptr, 0},
};

// Options of "syslog open", matched with ASCII case ignored.
const NamedValue slogOptions[] = {
    {"PID", LOG_PID},
    {"CONS", LOG_CONS},
    {"NDELAY", LOG_NDELAY},
    {"NOWAIT", LOG_NOWAIT},
    {nullptr, 0},
};

// The identity the logger was last opened under.  The lock is held around every call into
// the logger, so that no call can still be reading an identity while it is replaced.
struct LoggerIdentity {
    std::mutex lock;
    std::unique_ptr<char[]> text;

    // When the library goes away (process exit or unload), the logger must stop pointing at
    // the copy before the copy is freed.
    ~LoggerIdentity()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (text) {
            closelog();
        }
    }
};

LoggerIdentity identity;

// ascii_lower -- an ASCII upper-case letter in lower case, any other byte as it is (any locale).
unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

/*
 *----------------------------------------------------------------------
 * same_ignoring_case --
 *	Compares two texts, treating ASCII letters of either case as equal.
 * Results:
 *	true when the texts are equal in that sense.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
bool same_ignoring_case(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const unsigned char x = ascii_lower(static_cast<unsigned char>(*a));
        const unsigned char y = ascii_lower(static_cast<unsigned char>(*b));
        if (x != y) {
            return false;
        }
        if (x == '\0') {
            return true;
        }
    }
}

/*
 *----------------------------------------------------------------------
 * find_named --
 *	Scans a keyword table from the top for the first row whose name equals the word, ASCII
 *	case ignored.
 * Results:
 *	The row, or nullptr when no row matches.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
const NamedValue *find_named(const NamedValue *table, const char *word)
{
    for (const NamedValue *row = table; row->name != nullptr; ++row) {
        if (same_ignoring_case(row->name, word)) {
            return row;
        }
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 * SyslogCmd --
 *	"syslog log level message": sends the message to the system log at the named level.
 *	The message is data, never a format: percent signs reach the log as they are, and a
 *	character beyond the Basic Multilingual Plane as its 4-byte UTF-8 sequence.
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR for a wrong word count or an unknown level
 *	(error code "SYSLOG LEVEL <word>").
 * Side effects:
 *	One message to the system logger, which connects by itself if it is not connected.
 *----------------------------------------------------------------------
 */
int SyslogCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) {
        return zavi::fail(interp, "wrong # of args to syslog log", "TCL", "WRONGARGS");
    }
    const NamedValue *level = find_named(slogLevels, argv[1]);
    if (level == nullptr) {
        return zavi::fail(interp, "unknown error level", "SYSLOG", "LEVEL", argv[1]);
    }
    const zavi::real_utf8 message(argv[2]);
    std::lock_guard<std::mutex> hold(identity.lock);
    syslog(level->value, "%s", message.data());
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * OpenlogCmd --
 *	"syslog open ident option": opens the system log under a copy of ident (in real
 *	UTF-8, as the message), with the
 *	facility LOG_USER and the option bits of the option word.  The option word is one name;
 *	a word that names no option opens the log without options.
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR for a wrong word count or when the identity
 *	cannot be copied for want of memory (the log is then left as it was).
 * Side effects:
 *	Replaces the process's logger identity, options and facility; the copy of the earlier
 *	identity is freed once the logger no longer points at it.
 *----------------------------------------------------------------------
 */
int OpenlogCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) {
        return zavi::fail(interp, "wrong # of args to syslog open", "TCL", "WRONGARGS");
    }
    int bits = 0;
    for (const NamedValue *row = slogOptions; row->name != nullptr; ++row) {
        if (same_ignoring_case(row->name, argv[2])) {
            bits |= row->value;
        }
    }
    // A copy that cannot be had is an error of this call (the guard around the command
    // turns it into its memory message), and the log stays as it was.
    const zavi::real_utf8 ident(argv[1]);
    const std::size_t size = ident.size() + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), ident.data(), size);

    std::lock_guard<std::mutex> hold(identity.lock);
    openlog(copy.get(), bits, LOG_USER);
    identity.text.swap(copy);
    copy.reset();    // the earlier identity, which the logger has now let go of
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * CloselogCmd --
 *	"syslog close ?word ...?": closes the system log; further words are ignored.
 * Results:
 *	TCL_OK with an empty result.
 * Side effects:
 *	Ends the logger connection.  The identity copy stays until a later open replaces it.
 *----------------------------------------------------------------------
 */
int CloselogCmd(ClientData, Tcl_Interp *, int, const char *[])
{
    std::lock_guard<std::mutex> hold(identity.lock);
    closelog();
    return TCL_OK;
}

// Subcommands of "syslog", matched exactly.
const SubCommand slogSubCmds[] = {
    {"log", SyslogCmd},
    {"open", OpenlogCmd},
    {"close", CloselogCmd},
    {nullptr, nullptr},
};

} // namespace

/*
 *----------------------------------------------------------------------
 * SyslogMainCmd --
 *	The "syslog" command: finds the subcommand named by word 1 and hands it the words from
 *	word 1 on.  Messages of its own name the command as it was invoked.
 * Results:
 *	What the subcommand returns, or TCL_ERROR when there is no subcommand word or it names
 *	no subcommand.
 * Side effects:
 *	Those of the subcommand; appends to the interpreter result on failure.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int SyslogMainCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                                       const char *argv[])
{
    static const zavi::command_info info{"SYSLOG", "not enough memory for the syslog identity"};
    return zavi::guarded(interp, info, argv[0], [&] {
        if (argc < 2) {
            Tcl_AppendResult(interp, argv[0], ": wrong # of arguments", nullptr);
            return zavi::set_code(interp, "TCL", "WRONGARGS");
        }
        for (const SubCommand *row = slogSubCmds; row->name != nullptr; ++row) {
            if (std::strcmp(row->name, argv[1]) == 0) {
                return row->proc(clientData, interp, argc - 1, argv + 1);
            }
        }
        Tcl_AppendResult(interp, argv[0], ": unknown subcommand '", argv[1], "'.", nullptr);
        return zavi::set_code(interp, "TCL", "LOOKUP", "SUBCOMMAND", argv[1]);
    });
}
