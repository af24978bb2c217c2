# budget.tcl -- run by zavi: lays out graphs on which the row walk outgrows its budget in the
# command's own settings, and prints everything that the calling script sees of each call, as
# transcripts.tcl does.  Each graph has a first piece of sources (a0 ...), then one or two
# pieces p1, p2 that later passes lay out: each hangs from p_c0, whose only in-edge comes from
# the two-cycle x y laid out after it, has a chain under a hub (p_c0 -> p_ci) that the walk
# re-walks until the budget trips, start nodes that reach one another (p_d0 reaches p_d1,
# which was mentioned first), and edges into the first piece, which the pass takes over; the
# cycle's pass then takes the piece over again, with its route nodes.  The seeds are ones on
# which a linear pass rooted at every start node, an undo that forgets the taken-over nodes'
# rows, and a merged hand-over of flipped parity each change what the script sees.
#
# Usage: zavi budget.tcl LIBRARY ?crc|lines?
# With "crc", one line per call instead: its seed, -route, -merge and the CRC-32 of its
# transcript; with "lines", a dict from each call's "seed route merge" to the list of its
# transcript's lines, in UTF-8.  budget.crc pins the CRCs and budget.gz the lines;
# pinned.tcl checks a build with them and, after a change of what the scripts see that is
# meant, records them anew:
#   tclsh8.6 tests/graphnode/pinned.tcl record build budget

lassign $argv library mode
fconfigure stdout -encoding utf-8
_loadc $library Graphnode 1.0

proc E {args} { lappend ::lines [list E {*}$args]; return }
proc N {args} { lappend ::lines [list N {*}$args]; return }

# pick N -- a random integer from 0 to N - 1.
proc pick {n} { expr {int(rand() * $n)} }

# words_of SEED -- the connection words of the graph of SEED.
proc words_of {seed} {
    expr {srand($seed)}
    set w {}
    set n0 [expr {3 + [pick 6]}]
    for {set i 1} {$i < $n0} {incr i} { lappend w "a[pick $i] a$i" }
    set pieces [expr {1 + [pick 2]}]
    for {set j 1} {$j <= $pieces} {incr j} {
        set p p$j
        set length [expr {40 + [pick 30]}]
        for {set i 1} {$i < $length} {incr i} { lappend w "${p}c[expr {$i - 1}] ${p}c$i" }
        for {set i 2} {$i < $length} {incr i} {
            if {rand() < 0.8} { lappend w "${p}c0 ${p}c$i" }
        }
        lappend w "${p}d1 ${p}e" "${p}d0 ${p}d1" "${p}c[pick 5] ${p}d0"
        for {set k 0} {$k < 6} {incr k} { lappend w "${p}c[pick $length] a[pick $n0]" }
        for {set k 0} {$k < 4} {incr k} {
            lappend w "${p}c[pick $length] ${p}f$k" "${p}d[pick 2] ${p}f$k"
        }
        lappend w "x$j ${p}c0" "x$j y$j" "y$j x$j" "x$j y$j" "y$j x$j"
        if {$j > 1} { lappend w "${p}c[pick $length] p1c[pick 10]" }
    }
    set keyed [lmap word $w { list [expr {rand()}] $word }]
    if {rand() < 0.5} { set keyed [lsort -index 0 $keyed] }
    return [lmap pair $keyed { lindex $pair 1 }]
}

foreach seed {11 34 65 76 100} {
    foreach {route merge} {0 0 1 0 1 1} {
        set ::lines {}
        set code [catch {
            graphnode -route $route -merge $merge -edgecmd E -nodecmd N {*}[words_of $seed]
        } result]
        lappend ::lines [list end $code $result]
        set transcript [join $::lines \n]
        if {$mode eq "crc"} {
            puts "$seed $route $merge [zlib crc32 [encoding convertto utf-8 $transcript]]"
        } elseif {$mode eq "lines"} {
            puts [list "$seed $route $merge" $::lines]
        } else {
            puts $transcript
        }
    }
}
