# zavitest.tcl -- helpers shared by the tcltest suites: run the real zavi binary on a script
# and collect its exit status, standard output and standard error.
#
# A suite starts with
#   source [file join [file dirname [file normalize [info script]]] .. lib zavitest.tcl]
# The build directory comes from the environment variable ZAVI_BUILD (set by ctest).

package require tcltest 2.5
namespace import ::tcltest::*

namespace eval zavitest {
    variable build [file normalize [expr {[info exists ::env(ZAVI_BUILD)]
                                          ? $::env(ZAVI_BUILD) : [pwd]}]]
    variable zavi [file join $build zavi]
    # instrumented builds (ASan/UBSan or TSan) cannot be loaded by a stock tclsh
    variable sanitized [expr {([info exists ::env(ZAVI_SANITIZE)] && $::env(ZAVI_SANITIZE))
                              || ([info exists ::env(ZAVI_TSAN)] && $::env(ZAVI_TSAN))}]
    variable counter 0
}

tcltest::testConstraint sanitized $::zavitest::sanitized
tcltest::testConstraint plain [expr {!$::zavitest::sanitized}]

# zavitest::lib NAME -- path of the extension library libNAME.so in the build directory.
proc zavitest::lib {name} {
    variable build
    return [file join $build lib$name.so]
}

# zavitest::tempfile ?CONTENT? -- a fresh file in tcltest's temporary directory, removed by
# tcltest's cleanup.  CONTENT, if given, is written to it as UTF-8.
proc zavitest::tempfile {{content ""}} {
    variable counter
    set path [tcltest::makeFile {} zavitest-[pid]-[incr counter].tmp]
    set f [open $path w]
    fconfigure $f -encoding utf-8 -translation lf
    puts -nonewline $f $content
    close $f
    return $path
}

# zavitest::exec_status CMD IN OUT ERR -- runs the command line CMD with standard input,
# output and error redirected to the files IN, OUT and ERR.
# Result: the exit status, or {killed SIGNAL}.
proc zavitest::exec_status {cmd in out err} {
    if {![catch {::exec {*}$cmd < $in > $out 2> $err} msg opts]} {
        return 0
    }
    set ec [dict get $opts -errorcode]
    switch -- [lindex $ec 0] {
        CHILDSTATUS { return [lindex $ec 2] }
        CHILDKILLED { return [list killed [lindex $ec 2]] }
        default     { return -code error "cannot run [lindex $cmd 0]: $msg" }
    }
}

# zavitest::launch ARGS ?-env DICT? ?-stdin TEXT? ?-unset NAMES? ?-wrap CMD? -- runs zavi
# with the command-line words ARGS.  DICT adds to or replaces the environment and NAMES are
# removed from it; TEXT (UTF-8) is standard input (empty when not given); CMD, a list of
# words, runs zavi (as "CMD zavi ARGS") instead of running it directly.
# Result: a dict with code (exit status), out and err (both as raw bytes).
proc zavitest::launch {args_ args} {
    variable zavi
    array set opt {-env {} -stdin {} -unset {} -wrap {}}
    array set opt $args
    set in [tempfile $opt(-stdin)]
    set out [tempfile]
    set err [tempfile]
    set saved [array get ::env]
    try {
        foreach name $opt(-unset) { unset -nocomplain ::env($name) }
        dict for {k v} $opt(-env) { set ::env($k) $v }
        set code [exec_status [list {*}$opt(-wrap) $zavi {*}$args_] $in $out $err]
    } finally {
        restore_env $saved
    }
    set result [dict create code $code out [slurp $out] err [slurp $err]]
    sanitizer_check [dict get $result err]
    return $result
}

# zavitest::sanitizer_check TEXT -- raises an error when TEXT (a process's standard error)
# holds a sanitizer's report, so that a leak or undefined behaviour fails the test that
# caused it whatever the test itself checks.
proc zavitest::sanitizer_check {text} {
    foreach mark {"ERROR: AddressSanitizer" "ERROR: LeakSanitizer" "runtime error:"
                  "WARNING: ThreadSanitizer"} {
        if {[string first $mark $text] >= 0} {
            return -code error "sanitizer report:\n$text"
        }
    }
}

# zavitest::restore_env SAVED -- puts the environment back as "array get ::env" saw it,
# element by element: unsetting the whole array would cut it off from the environment.
proc zavitest::restore_env {saved} {
    foreach name [array names ::env] {
        if {![dict exists $saved $name]} { unset ::env($name) }
    }
    dict for {k v} $saved {
        if {![info exists ::env($k)] || $::env($k) ne $v} { set ::env($k) $v }
    }
}

# zavitest::run SCRIPT ?-args LIST? ?-env DICT? ?-stdin TEXT? ?-unset NAMES? ?-opts LIST? --
# writes SCRIPT to a file and runs "zavi ?OPTS? file ?LIST?", as an application is run.
proc zavitest::run {script args} {
    array set opt {-args {} -opts {}}
    array set opt $args
    set file [tempfile $script]
    set rest [dict remove [array get opt] -args -opts]
    return [launch [list {*}$opt(-opts) $file {*}$opt(-args)] {*}$rest]
}

# zavitest::output SCRIPT ?options? -- runs SCRIPT as zavitest::run does (same options); the
# process must exit with status 0 and write nothing on standard error.
# Result: its standard output.
proc zavitest::output {script args} {
    set r [run $script {*}$args]
    if {[dict get $r code] != 0 || [dict get $r err] ne ""} {
        return -code error "zavi exited with [dict get $r code]: [dict get $r err]"
    }
    return [dict get $r out]
}

# zavitest::outcomes SCRIPT -- as zavitest::output, with "try_ WORDS" defined first in the
# child: it gives the completion code and result of one command as a list.
proc zavitest::outcomes {script} {
    output "proc try_ {args} { list \[catch {uplevel 1 \$args} r\] \$r }\n$script"
}

# zavitest::slurp PATH -- the bytes of a file.
proc zavitest::slurp {path} {
    set f [open $path rb]
    set data [read $f]
    close $f
    return $data
}
