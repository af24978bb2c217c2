# layout_dispatch.tcl -- the cost of graphnode's callbacks against Tcl's own dispatch of the
# same calls, in one zavi process.
#
# Usage: zavi bench/layout_dispatch.tcl ?NODES? ?ROUNDS?
#
# Graph: a random DAG of NODES nodes (default 10,000) and twice as many edges, each between
# two uniformly random nodes, from the lower-numbered to the higher (graphs::randdag, seed 1).
# Callbacks: proc E {args} { lappend ::pts $args } and the same N.  Each round, in turn:
#   callbacks  graphnode -edgecmd E -nodecmd N (a literal prefix: words given as objects)
#   script     graphnode -edgecmd {\x45} -nodecmd {\x4e}: the same commands, but prefixes
#              that are not literal, so every callback is composed as text and parsed
#   layout     graphnode with no callbacks
#   replay     foreach c $calls { {*}$c } over the calls the callbacks received, recorded once
# Figures are medians over ROUNDS rounds (default 7).  Target: callbacks / (layout + replay)
# at most 1.1.
#
# The fast-path share is measured, not assumed: after a run with the literal prefix, a
# callback went the fast path when its last coordinate is an object that other callbacks
# hold too (coordinates are cached per column and row there), the same object as Tcl's
# representation command reports it; on the script path every word is an object of its own,
# and all of them stay alive in ::pts, so no two callbacks can show the same one.

set here [file dirname [file normalize [info script]]]
source [file join $here .. tests lib graphs.tcl]
set bin [file dirname [file dirname [file normalize [info nameofexecutable]/___]]]
_loadc [file join $bin libgraphnode.so] Graphnode 1.0

lassign $argv nodes rounds
if {$nodes eq ""} { set nodes 10000 }
if {$rounds eq ""} { set rounds 7 }
set words [graphs::randdag $nodes 1]

proc E {args} { lappend ::pts $args }
proc N {args} { lappend ::pts $args }

# The calls to replay, as the callbacks received them.
proc RecordE {args} { lappend ::calls [list E {*}$args] }
proc RecordN {args} { lappend ::calls [list N {*}$args] }
set calls {}
graphnode -edgecmd RecordE -nodecmd RecordN {*}$words

proc replay {calls} {
    foreach c $calls { {*}$c }
}

# us SCRIPT -- microseconds that SCRIPT takes at global level, with ::pts emptied first.
proc us {script} {
    set ::pts {}
    set t [clock microseconds]
    uplevel #0 $script
    set t [expr {[clock microseconds] - $t}]
    set ::pts {}
    return $t
}

proc median {values} {
    set s [lsort -real $values]
    return [lindex $s [expr {[llength $s] / 2}]]
}

# fast_share PREFIX-E PREFIX-N -- the share of callbacks whose last coordinate object is
# shared with another callback, after one run with those prefixes.
proc fast_share {pe pn} {
    global words
    set ::pts {}
    graphnode -edgecmd $pe -nodecmd $pn {*}$words
    set at {}
    foreach p $::pts {
        regexp {object pointer at (\S+)} [tcl::unsupported::representation [lindex $p end]] -> a
        lappend at $a
        dict incr seen $a
    }
    set shared 0
    foreach a $at {
        if {[dict get $seen $a] > 1} { incr shared }
    }
    set n [llength $::pts]
    set ::pts {}
    return [list $shared $n]
}

foreach k {callbacks script layout replay} { set t($k) {} }
us { graphnode -edgecmd E -nodecmd N {*}$words }    ;# warm up: compile, allocate
for {set r 0} {$r < $rounds} {incr r} {
    lappend t(callbacks) [us { graphnode -edgecmd E -nodecmd N {*}$words }]
    lappend t(script) [us { graphnode -edgecmd {\x45} -nodecmd {\x4e} {*}$words }]
    lappend t(layout) [us { graphnode {*}$words }]
    lappend t(replay) [us { replay $calls }]
}
foreach k {callbacks script layout replay} { set m($k) [median $t($k)] }
set base [expr {$m(layout) + $m(replay)}]

puts "graphnode callbacks against Tcl's own dispatch ([info patchlevel], one zavi process)"
puts [format "graph: random DAG, %d nodes, %d edges; %d callbacks; medians of %d rounds" \
          $nodes [llength $words] [llength $calls] $rounds]
puts ""
puts [format "  %-38s %8.1f ms" "layout alone (no callbacks)" [expr {$m(layout) / 1000.0}]]
puts [format "  %-38s %8.1f ms" "replay of the calls in a Tcl loop" [expr {$m(replay) / 1000.0}]]
puts [format "  %-38s %8.1f ms" "layout + replay" [expr {$base / 1000.0}]]
puts [format "  %-38s %8.1f ms   x%.2f of layout + replay (target x1.10)" \
          "callbacks, literal prefix E / N" [expr {$m(callbacks) / 1000.0}] \
          [expr {double($m(callbacks)) / $base}]]
puts [format "  %-38s %8.1f ms   x%.2f of layout + replay" \
          "callbacks, script prefix \\x45 / \\x4e" [expr {$m(script) / 1000.0}] \
          [expr {double($m(script)) / $base}]]
puts ""
foreach {label pe pn} [list "literal prefix E / N" E N "script prefix \\x45 / \\x4e" {\x45} {\x4e}] {
    lassign [fast_share $pe $pn] shared n
    puts [format "  fast-path share, %-28s %6d of %6d callbacks (%.1f%%)" "$label:" $shared $n \
              [expr {100.0 * $shared / $n}]]
}
