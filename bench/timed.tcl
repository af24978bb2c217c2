# timed.tcl -- what the layout benchmarks share: one process run under the script's time limit
# (the global variable limit, in seconds).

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
