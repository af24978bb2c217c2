# scaling.tcl -- the scaling benchmark: graphnode's time per graph family and size from 4,096 to
# 1,048,576 nodes, its growth, and its ratio to Graphviz dot and igraph's layered layout on
# the same graphs in the same run; optionally against another build of graphnode ("before").
#
# Usage: tclsh8.6 bench/scaling.tcl ?BUILD-DIR? ?-before BUILD-DIR? ?-sizes LIST?
#            ?-families LIST? ?-peers LIST? ?-limit SECONDS? ?-memory 0|1?
# BUILD-DIR (default build-bench) holds zavi and libgraphnode.so, as -before's does.  -peers
# names the peers to run, of dot and igraph (default both; a missing one is reported and
# skipped); -limit is the time limit of one run of a peer or of graphnode (default 120 s);
# -memory 1 adds the bytes per node of chain, random DAG (plain and routed) and fanK at 100k
# and 1M nodes.  A BUILD-DIR made by "make build-bench-stages" adds, under each row, the time
# of each phase of the call (reading, each layout stage, reporting, release) in its fastest
# run, for either build.
#
# Figures, per family and size:
#   alone    the graphnode call alone, no callbacks, in a zavi process that has read the
#            words (best of three when a run takes under a second), and its growth exponent
#            k (t ~ N^k) from the size below;
#   before   the same with the -before build, and after / before (each build's best of three
#            runs in turn where a run takes a second or more);
#   process  a whole zavi process, from start to exit, whose callbacks count what they get;
#            it and the peers, too, run three times when a run takes under a second;
#   dot      dot -Tplain FILE -o /dev/null, default settings, a whole process;
#   igraph   /usr/bin/python3 bench/layout_igraph.py (layout_sugiyama, maxiter=5), a whole
#            process; the peers' columns give their time and their ratio to "process".
# A run over the limit is cut off; a size whose time, judged from the two sizes below, would
# be over the limit is skipped, as are all sizes after a cut-off.

set here [file dirname [file normalize [info script]]]
source [file join $here .. tests lib graphs.tcl]
source [file join $here timed.tcl]

proc usage {} {
    puts stderr "usage: tclsh8.6 bench/scaling.tcl ?BUILD-DIR? ?-before BUILD-DIR? ?-sizes LIST?\
                 ?-families LIST? ?-peers LIST? ?-limit SECONDS? ?-memory 0|1?"
    exit 1
}

set build [file join $here .. build-bench]
set before {}
set sizes {4096 16384 65536 262144 1048576}
set families {}
set peers {dot igraph}
set limit 120
set memory 0
bench_args $argv build {-before -sizes -families -peers -limit -memory}
foreach dir [list $build {*}$before] {
    if {![file executable [file join $dir zavi]] || ![file exists [file join $dir libgraphnode.so]]} {
        puts stderr "no zavi and libgraphnode.so in $dir"
        exit 1
    }
}
set build [file normalize $build]
if {$before ne ""} { set before [file normalize $before] }
set work [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
              zavi-scaling-bench-[pid]]
file mkdir $work

# ---- the families ------------------------------------------------------------------------

namespace eval shapes {}

proc shapes::chain {n} { graphs::chain $n }

# The chain, then edges n_i -> n_(i+K) for every K-th i, K = sqrt(N).
proc shapes::skip {n} {
    set words [graphs::chain $n]
    set k [expr {int(sqrt($n))}]
    for {set i 0} {$i + $k < $n} {incr i $k} { lappend words "n$i n[expr {$i + $k}]" }
    return $words
}

# The chain, then a hub n0 -> every K-th node.
proc shapes::fanK {n} {
    set words [graphs::chain $n]
    set k [expr {int(sqrt($n))}]
    for {set i $k} {$i < $n} {incr i $k} { lappend words "n0 n$i" }
    return $words
}

# The chain, then n0 -> every node from n2 on.
proc shapes::fanall {n} {
    set words [graphs::chain $n]
    for {set i 2} {$i < $n} {incr i} { lappend words "n0 n$i" }
    return $words
}

# One of the shapes above with an edge from the chain's last node back to its first.
proc shapes::back {shape n} {
    set words [$shape $n]
    lappend words "n[expr {$n - 1}] n0"
    return $words
}

# One of the shapes above with other edges back against the chain, K = sqrt(N): KIND is midgap
# (n(N/2+100) -> n(N/2+3), inside one of skip's gaps), nearspan (n(K+5) -> n3, across skip's
# first target), midspan (n(N/2+K+5) -> n(N/2+3)), endspan (n(N-1) -> n(N-K-6)) or random
# (N/40 edges n_j -> n_i, i < j, seed 3).
proc shapes::against {shape kind n} {
    set words [$shape $n]
    set k [expr {int(sqrt($n))}]
    set h [expr {$n / 2}]
    switch -- $kind {
        midgap { lappend words "n[expr {$h + 100}] n[expr {$h + 3}]" }
        nearspan { lappend words "n[expr {$k + 5}] n3" }
        midspan { lappend words "n[expr {$h + $k + 5}] n[expr {$h + 3}]" }
        endspan { lappend words "n[expr {$n - 1}] n[expr {$n - $k - 6}]" }
        random {
            expr {srand(3)}
            for {set e 0} {$e < $n / 40} {incr e} {
                set i [expr {int(rand() * $n)}]
                set j [expr {int(rand() * $n)}]
                if {$i > $j} { lassign [list $i $j] j i }
                if {$i != $j} { lappend words "n$j n$i" }
            }
        }
    }
    return $words
}

proc shapes::chain_reversed {n} { lreverse [graphs::chain $n] }

proc shapes::chain_shuffled {n} {
    expr {srand(5)}
    set words [graphs::chain $n]
    for {set i [expr {[llength $words] - 1}]} {$i > 0} {incr i -1} {
        set j [expr {int(rand() * ($i + 1))}]
        set t [lindex $words $i]
        lset words $i [lindex $words $j]
        lset words $j $t
    }
    return $words
}

# A square grid, each node to its right and lower neighbours.
proc shapes::grid {n} {
    set side [expr {int(sqrt($n))}]
    set words {}
    for {set r 0} {$r < $side} {incr r} {
        for {set c 0} {$c < $side} {incr c} {
            set v [expr {$r * $side + $c}]
            if {$c + 1 < $side} { lappend words "n$v n[expr {$v + 1}]" }
            if {$r + 1 < $side} { lappend words "n$v n[expr {$v + $side}]" }
        }
    }
    return $words
}

# A binary tree, node i to 2i+1 and 2i+2.
proc shapes::tree {n} {
    set words {}
    for {set i 1} {$i < $n} {incr i} { lappend words "n[expr {($i - 1) / 2}] n$i" }
    return $words
}

# Pieces of ten nodes, a two-cycle with a tail of eight; the cycle's edges come 1 to 16 times,
# so that the driver lays the pieces out in 16 passes.
proc shapes::pieces {n} {
    set words {}
    for {set p 0} {$p + 10 <= $n} {incr p 10} {
        for {set k [expr {$p / 10 % 16}]} {$k >= 0} {incr k -1} {
            lappend words "n$p n[expr {$p + 1}]" "n[expr {$p + 1}] n$p"
        }
        for {set i 2} {$i < 10} {incr i} { lappend words "n[expr {$p + $i - 1}] n[expr {$p + $i}]" }
    }
    return $words
}

proc shapes::dag {n} { graphs::randdag $n 1 }

proc shapes::cyclic {n} { graphs::uniform $n 1 }

proc shapes::duplicates {n} {
    set words {}
    foreach w [graphs::randdag $n 3] { lappend words $w $w }
    return $words
}

proc shapes::selfloops {n} {
    set words [graphs::randdag $n 4]
    for {set i 0} {$i < $n} {incr i} { lappend words "n$i n$i" }
    return $words
}

# name  options  generator  what
set all_families {
    skip        {-route 1}          {shapes::skip}                  "chain + n_i->n_(i+K) every K-th i, K = sqrt N"
    fanK        {-route 1 -merge 1} {shapes::fanK}                  "chain + hub n0 -> every K-th node"
    fanall      {}                  {shapes::fanall}                "chain + hub n0 -> every node"
    skip-back   {-route 1}          {shapes::back shapes::skip}     "skip + one back edge n_(N-1) -> n0"
    fanK-back   {-route 1 -merge 1} {shapes::back shapes::fanK}     "fanK + one back edge"
    fanall-back {}                  {shapes::back shapes::fanall}   "fanall + one back edge"
    skip-midgap {-route 1}          {shapes::against shapes::skip midgap}     "skip + n(N/2+100) -> n(N/2+3)"
    skip-nearspan {-route 1}        {shapes::against shapes::skip nearspan}   "skip + n(K+5) -> n3"
    skip-midspan {-route 1}         {shapes::against shapes::skip midspan}    "skip + n(N/2+K+5) -> n(N/2+3)"
    skip-endspan {-route 1}         {shapes::against shapes::skip endspan}    "skip + n(N-1) -> n(N-K-6)"
    skip-random {-route 1}          {shapes::against shapes::skip random}     "skip + N/40 random edges back"
    fanall-midgap {}                {shapes::against shapes::fanall midgap}   "fanall + n(N/2+100) -> n(N/2+3)"
    fanall-nearspan {}              {shapes::against shapes::fanall nearspan} "fanall + n(K+5) -> n3"
    fanall-midspan {}               {shapes::against shapes::fanall midspan}  "fanall + n(N/2+K+5) -> n(N/2+3)"
    fanall-endspan {}               {shapes::against shapes::fanall endspan}  "fanall + n(N-1) -> n(N-K-6)"
    fanall-random {}                {shapes::against shapes::fanall random}   "fanall + N/40 random edges back"
    dag         {}                  {shapes::dag}                   "random DAG, 2 edges per node (seed 1)"
    dag-route   {-route 1}          {shapes::dag}                   "the same, -route"
    dag-merge   {-route 1 -merge 1} {shapes::dag}                   "the same, -route -merge"
    cyclic      {}                  {shapes::cyclic}                "2 edges per node between random nodes (seed 1)"
    chain       {}                  {shapes::chain}                 "chain, words in order"
    chain-rev   {}                  {shapes::chain_reversed}        "chain, words in reverse order"
    chain-shuf  {}                  {shapes::chain_shuffled}        "chain, words shuffled"
    fan         {}                  {graphs::fan}                   "one hub -> N-1 leaves"
    grid        {}                  {shapes::grid}                  "square grid, right and down"
    tree        {}                  {shapes::tree}                  "binary tree"
    pieces      {}                  {shapes::pieces}                "10-node pieces in 16 passes"
    duplicates  {}                  {shapes::duplicates}            "random DAG, every word twice"
    selfloops   {}                  {shapes::selfloops}             "random DAG + a self-loop per node"
}

# words GENERATOR N -- a family's words for N nodes.
proc words {generator n} {
    return [{*}$generator $n]
}

# ---- running -----------------------------------------------------------------------------

# best CMD... -- timed, and twice more when the run took under a second: the best of them.
proc best {args} {
    set r [timed {*}$args]
    for {set i 0} {$i < 2 && [lindex $r 0] ne "skip" && [lindex $r 0] < 1.0} {incr i} {
        set again [timed {*}$args]
        if {[lindex $again 0] eq "skip"} break
        if {[lindex $again 0] < [lindex $r 0]} { set r $again }
    }
    return $r
}

# Times of the sizes run so far per key (family, column), to judge the next size.
array set history {}

# predicted KEY N -- what the next run of KEY at N nodes would take, from the two sizes below
# (growth at least N^1), or "" when there is no history; "cut" after a cut-off.
proc predicted {key n} {
    global history
    if {![info exists history($key)]} { return "" }
    set h $history($key)
    if {[lindex $h end] eq "cut"} { return cut }
    lassign [lindex $h end] n1 t1
    set k 1.0
    if {[llength $h] >= 2} {
        lassign [lindex $h end-1] n0 t0
        if {$t0 > 0 && $t1 > 0} { set k [expr {max(1.0, log($t1 / $t0) / log(double($n1) / $n0))}] }
    }
    return [expr {$t1 * pow(double($n) / $n1, $k)}]
}

# run KEY N SCRIPT -- runs SCRIPT (which returns {seconds output} or {skip REASON}) unless the
# history of KEY says it would be over the limit.  Result: as SCRIPT's.
proc run {key n script} {
    global history limit
    set p [predicted $key $n]
    if {$p eq "cut"} { return [list skip "cut off below"] }
    if {$p ne "" && $p > $limit} { return [list skip [format "~%.0f s" $p]] }
    set r [uplevel 1 $script]
    if {[lindex $r 0] eq "skip"} {
        lappend history($key) cut
    } else {
        lappend history($key) [list $n [lindex $r 0]]
    }
    return $r
}

# alone DIR FILE OPTIONS -- the graphnode call alone with the build in DIR.
# Result: {seconds stages}, stages being the phase times of the fastest call ("phase seconds
# ..."), where DIR is a build with GRAPHNODE_STAGE_TIMES (make build-bench-stages), else "".
proc alone {dir file options} {
    global here
    set r [timed [file join $dir zavi] [file join $here scaling_run.tcl] $file alone {*}$options]
    if {[lindex $r 0] eq "skip"} { return $r }
    set lines [split [string trim [lindex $r 1]] \n]
    set stages {}
    set least {}
    foreach line [lrange $lines 0 end-1] {
        if {![regexp {^graphnode stages: (.*)$} $line -> phases]} continue
        set sum 0.0
        foreach {phase seconds} $phases { set sum [expr {$sum + $seconds}] }
        if {$least eq "" || $sum < $least} { set least $sum; set stages $phases }
    }
    return [list [expr {[lindex $lines end] / 1e6}] $stages]
}

# stage_line WHO RESULT -- the line of phase times under a row, or nothing without them.
proc stage_line {who r} {
    if {[lindex $r 0] eq "skip" || [lindex $r 1] eq ""} return
    set cells {}
    foreach {phase seconds} [lindex $r 1] { lappend cells [format "%s %.3f" $phase $seconds] }
    puts [format "  %8s %s" $who [join $cells "  "]]
}

set have(dot) [expr {"dot" in $peers && [auto_execok dot] ne ""}]
set have(igraph) [expr {"igraph" in $peers
                        && ![catch {exec /usr/bin/python3 -c "import igraph"}]}]

# cell TIME ?BASE? -- a time, with its ratio to BASE when given; or why it was not measured.
proc cell {value {base {}}} {
    if {[lindex $value 0] eq "skip"} { return "([lindex $value 1])" }
    if {$base eq "" || [lindex $base 0] eq "skip"} { return [format "%.3f" [lindex $value 0]] }
    return [format "%.3f x%.1f" [lindex $value 0] [expr {[lindex $value 0] / [lindex $base 0]}]]
}

puts "graphnode scaling benchmark ([exec uname -m],[lindex [split [exec grep -m1 {model name} /proc/cpuinfo] :] 1])"
puts "build: $build[expr {$before ne "" ? "\nbefore: $before" : ""}]"
puts "times in seconds, each the best of 3 where a run takes under 1 s; alone = the graphnode"
puts "call alone, without callbacks; k = its growth exponent from the size below; af/bef = alone"
puts "/ alone of the -before build; process = a whole zavi process with counting callbacks; dot"
puts "and igraph: whole processes, x = peer / process"
foreach peer {dot igraph} {
    if {!$have($peer)} { puts "$peer: not run ([expr {$peer in $peers ? "not installed" : "not asked for"}])" }
}
puts "limit per run: $limit s\n"

array set result {}
foreach {name options generator what} $all_families {
    if {[llength $families] && $name ni $families} continue
    puts "$name: $what[expr {[llength $options] ? ", graphnode $options" : ""}]"
    puts [format "  %8s %9s %6s %9s %7s %9s %-16s %-16s" nodes alone k before af/bef process \
              dot igraph]
    set prev {}
    foreach n $sizes {
        set words [words $generator $n]
        set file [file join $work $name-$n.edges]
        set f [open $file w]
        puts $f [join $words \n]
        close $f
        set a [run $name,alone $n { alone $build $file $options }]
        set b {skip -}
        if {$before ne ""} {
            set b [run $name,before $n { alone $before $file $options }]
            # A run of a second or more was a single one: two more of each build, in turn,
            # so that both meet the machine's load alike.
            for {set round 1} {$round < 3} {incr round} {
                foreach {var dir} [list a $build b $before] {
                    set t [lindex [set $var] 0]
                    if {$t eq "skip" || $t < 1.0} continue
                    set again [alone $dir $file $options]
                    if {[lindex $again 0] ne "skip" && [lindex $again 0] < $t} { set $var $again }
                }
            }
        }
        set k ""
        if {$prev ne "" && [lindex $a 0] ne "skip"} {
            set k [format "%.2f" [expr {log([lindex $a 0] / [lindex $prev 1]) / log(double($n) / [lindex $prev 0])}]]
        }
        if {[lindex $a 0] ne "skip"} { set prev [list $n [lindex $a 0]] } else { set prev {} }
        set ratio ""
        if {[lindex $a 0] ne "skip" && [lindex $b 0] ne "skip"} {
            set ratio [format "%.2f" [expr {[lindex $a 0] / [lindex $b 0]}]]
        }
        set p [run $name,process $n {
            best [file join $build zavi] [file join $here scaling_run.tcl] $file count {*}$options
        }]
        set d {skip "not run"}
        if {$have(dot)} {
            set d [run $name,dot $n {
                set dotfile [file join $work $name-$n.dot]
                set f [open $dotfile w]
                puts $f "digraph G {"
                foreach w $words { puts $f "  [lindex $w 0] -> [lindex $w 1];" }
                puts $f "}"
                close $f
                set r [best dot -Tplain $dotfile -o /dev/null]
                file delete $dotfile
                set r
            }]
        }
        set i {skip "not run"}
        if {$have(igraph)} {
            set i [run $name,igraph $n { best /usr/bin/python3 [file join $here layout_igraph.py] $file }]
        }
        file delete $file
        foreach {key value} [list alone $a before $b process $p dot $d igraph $i] {
            set result($name,$n,$key) $value
        }
        set bcell -
        if {$before ne ""} { set bcell [cell $b] }
        puts [format "  %8d %9s %6s %9s %7s %9s %-16s %-16s" $n [cell $a] $k $bcell $ratio \
                  [cell $p] [cell $d $p] [cell $i $p]]
        stage_line stages $a
        stage_line before $b
        flush stdout
    }
    puts ""
}

# ---- the targets -------------------------------------------------------------------------

# value NAME N KEY -- a measured time, or "".
proc value {name n key} {
    global result
    if {![info exists result($name,$n,$key)]} { return "" }
    set v $result($name,$n,$key)
    return [expr {[lindex $v 0] eq "skip" ? "" : [lindex $v 0]}]
}

puts "targets:"
foreach {name n} {skip 262144 skip 1048576 fanK 262144 fanK 1048576 fanall 65536} {
    set t [value $name $n alone]
    set dag [value dag $n alone]
    if {$t eq "" || $dag eq ""} continue
    puts [format "  %-7s %8d alone %8.3f s, random DAG %8.3f s: %s" $name $n $t $dag \
              [expr {$t <= $dag ? "no longer" : "LONGER"}]]
}
set p [value skip 262144 process]
set i [value skip 262144 igraph]
if {$p ne "" && $i ne ""} {
    puts [format "  skip 262144 whole process %.3f s, igraph %.3f s: x%.2f (target x2)" $p $i [expr {$i / $p}]]
}
if {$before ne ""} {
    set worst {}
    foreach {name options generator what} $all_families {
        foreach n $sizes {
            if {$n < 65536} continue
            set a [value $name $n alone]
            set b [value $name $n before]
            if {$a eq "" || $b eq ""} continue
            set r [expr {$a / $b}]
            if {$worst eq "" || $r > [lindex $worst 0]} { set worst [list $r $name $n] }
        }
    }
    if {$worst ne ""} {
        lassign $worst r name n
        puts [format "  slowest against before at 64k and above: %s at %d, x%.3f (target at most 1.05)" $name $n $r]
    }
}

# ---- memory ------------------------------------------------------------------------------

if {$memory} {
    puts "\nbytes per node: peak resident memory that the call adds to the words read, / nodes"
    puts [format "  %-9s %8s %-6s %10s %10s" graph nodes calls after before]
    foreach {name options generator} {
        chain     {}                  shapes::chain
        dag       {}                  shapes::dag
        dag-route {-route 1}          shapes::dag
        fanK      {-route 1 -merge 1} shapes::fanK
    } {
        foreach n {100000 1000000} {
            set file [file join $work mem-$name-$n.edges]
            set f [open $file w]
            puts $f [join [words $generator $n] \n]
            close $f
            foreach mode {memory-bare memory-noop} {
                set cells {}
                foreach dir [list $build $before] {
                    if {$dir eq ""} { lappend cells -; continue }
                    set r [timed [file join $dir zavi] [file join $here scaling_run.tcl] $file \
                               $mode {*}$options]
                    if {[lindex $r 0] eq "skip"} {
                        lappend cells "([lindex $r 1])"
                    } else {
                        lappend cells [format "%.0f B" [expr {[lindex [split [string trim [lindex $r 1]] \n] end] * 1024.0 / $n}]]
                    }
                }
                puts [format "  %-9s %8d %-6s %10s %10s" $name $n \
                          [expr {$mode eq "memory-bare" ? "none" : "no-op"}] {*}$cells]
            }
            file delete $file
        }
    }
}
file delete -force $work
