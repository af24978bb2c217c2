# logger.tcl -- helpers for suites that check what reaches the system logger: run zavi under
# with-logger, which gives it a private /dev/log, and read back the datagrams it sent there.
#
# Source it after zavitest.tcl.  It sets the constraint "logger", true when with-logger can
# make its private namespace here (it needs root); withlogger::reason tells why not, and
# withlogger::broken whether that is a fault rather than a missing privilege.  The
# runner comes from the environment variable ZAVI_WITH_LOGGER, else from the build directory.

namespace eval withlogger {
    variable runner [expr {[info exists ::env(ZAVI_WITH_LOGGER)] ? $::env(ZAVI_WITH_LOGGER)
                           : [file join $::zavitest::build tests tools with-logger]}]
    variable reason ""
    variable broken 0
}

# withlogger::probe -- tries the runner once on a command that does nothing.
# Result: 1 when it works here.  Otherwise 0 with the reason in withlogger::reason, and
# withlogger::broken set when the cause is not a missing privilege (no runner, a failure of
# its own), which a suite should report as a failure rather than a skip.
proc withlogger::probe {} {
    variable runner
    variable reason
    variable broken 0
    if {![file executable $runner]} {
        set reason "no with-logger runner at $runner"
        set broken 1
        return 0
    }
    set err [zavitest::tempfile]
    set code [zavitest::exec_status [list $runner [zavitest::tempfile] [info nameofexecutable] \
                               [zavitest::tempfile]] [zavitest::tempfile] [zavitest::tempfile] $err]
    if {$code == 0} {
        return 1
    }
    set reason "with-logger exited with $code: [string trim [zavitest::slurp $err]]"
    set broken [expr {$code != 77}]
    return 0
}

# withlogger::launch ARGS ?-env DICT? ?-stdin TEXT? -- runs "zavi ARGS" under with-logger,
# as zavitest::launch runs it.
# Result: zavitest::launch's dict, with logged, the list of datagrams that arrived at
# /dev/log, oldest first, each as its raw bytes.
proc withlogger::launch {args_ args} {
    variable runner
    set log [zavitest::tempfile]
    set r [zavitest::launch $args_ {*}$args -wrap [list $runner $log]]
    set logged {}
    foreach line [split [string trimright [zavitest::slurp $log] \n] \n] {
        lappend logged [binary decode hex $line]
    }
    return [dict replace $r logged $logged]
}

# withlogger::run SCRIPT ?-args LIST? ?-env DICT? ?-stdin TEXT? -- writes SCRIPT to a file
# and runs "zavi file ?LIST?" under with-logger.  Result: as withlogger::launch.
proc withlogger::run {script args} {
    array set opt {-args {}}
    array set opt $args
    set file [zavitest::tempfile $script]
    return [launch [list $file {*}$opt(-args)] {*}[dict remove [array get opt] -args]]
}

# withlogger::parse DATAGRAM -- splits a datagram of the C library's logger,
# "<PRI>Mmm dd hh:mm:ss REST", where REST is "TAG[PID]: MESSAGE" or "TAG: MESSAGE".
# Result: a dict with pri (the number between the angle brackets), stamp and rest (bytes).
proc withlogger::parse {datagram} {
    if {![regexp {^<([0-9]+)>([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}) (.*)$} \
              $datagram -> pri stamp rest]} {
        return -code error "not a logger datagram: [string range $datagram 0 79]"
    }
    return [dict create pri $pri stamp $stamp rest $rest]
}

tcltest::testConstraint logger [withlogger::probe]
