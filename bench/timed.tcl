# timed.tcl -- what the layout benchmarks share: their command line's reading, and one process
# run under the script's time limit (the global variable limit, in seconds).

# bench_args WORDS BUILDVAR OPTIONS -- reads a command line "?BUILD-DIR? ?-option value ...?":
# a first word that is no option into the caller's variable BUILDVAR, and the value of each
# option named in OPTIONS into the caller's variable of its name without the "-".  Anything
# else runs the caller's usage.
proc bench_args {words buildvar options} {
    upvar 1 $buildvar build
    if {[llength $words] && [string index [lindex $words 0] 0] ne "-"} {
        set words [lassign $words build]
    }
    if {[llength $words] % 2} { uplevel 1 usage }
    foreach {option value} $words {
        if {$option ni $options} { uplevel 1 usage }
        upvar 1 [string range $option 1 end] var
        set var $value
    }
}

# timed CMD... -- runs a command, cut off after the limit.
# Result: {seconds output}, or {skip REASON}.
proc timed {args} {
    global limit
    set seconds [expr {int(ceil($limit))}]
    set t [clock microseconds]
    set code [catch {exec timeout $seconds {*}$args 2>@1} out opts]
    set s [expr {([clock microseconds] - $t) / 1e6}]
    if {$code} {
        if {[string match {CHILDSTATUS * 124} [dict get $opts -errorcode]]} {
            return [list skip "over $seconds s"]
        }
        return [list skip "failed: [string range $out 0 200]"]
    }
    return [list $s $out]
}
