# quality.tcl -- the layout quality benchmark: graphnode's drawings against Graphviz dot's,
# igraph's, ELK's and dagre's of the same real and random graphs, all measured by one counter
# (bench/quality_count.cpp) after each engine's drawing is put in the same proportions.
#
# Usage: tclsh8.6 bench/quality.tcl ?BUILD-DIR? ?-graphs LIST? ?-engines LIST? ?-limit SECONDS?
#            ?-efforts LIST? ?-npm DIR?
# BUILD-DIR (default build-bench) holds zavi, libgraphnode.so and quality-count ("make
# build-bench").  -graphs names the corpus graphs to run (default all of
# bench/quality-corpus.txt); -engines the engines, of gn gn-route mode dot igraph elk dagre
# (default all; a missing peer is reported and skipped); -limit is the cut-off of one run
# (default 120 s); -efforts the -effort values of the high-quality mode (default {0 default
# 10}, "default" for none given); -npm the folder whose node_modules/ holds elkjs and dagre
# (default build-bench/quality-npm).  "make bench-quality-deps" installs the peers (Debian's
# graphviz, python3-igraph, nodejs and npm; elkjs and dagre from npm into that folder).
#
# The engines, each run as a whole process under the cut-off, sizes in their own units:
#   gn        graphnode as it lays out by default (zavi bench/quality_run.tcl); a box 4
#             columns wide and 0.5 rows high, neighbours at least 6 columns and rows 1 apart
#   gn-route  graphnode -route 1
#   mode      graphnode -quality 1 at each -effort of -efforts (plus -route 1: without it long
#             edges have no points between their ends), when the built graphnode takes the
#             option; else reported as not available
#   dot       dot -Tplain, boxes 1 x 0.5 (node [shape=box width=1 height=0.5 fixedsize=true
#             label=""]), nodesep 0.5, ranksep 0.5, no arrowheads; each edge the polyline of
#             its spline's points on the curve
#   igraph    layout_sugiyama with its defaults (maxiter 100), boxes 2/3 x 0.5, edges through
#             its dummy points
#   elk       ELK layered (elkjs), DOWN, boxes 100 x 50, spacing 50 in and between layers
#   dagre     dagre, TB, boxes 100 x 50, nodesep 50, ranksep 50
# So in every engine a box's width is 2/3 of the least distance of two neighbours' centres in
# a layer and its height half that of two layers'.
# An engine cut off (or failed, as when out of memory) on a graph is skipped on every larger
# graph (nodes plus edges) of the same source (deb, py, inc, npm, dag, cyclic).  Graphs are
# laid out as they come, less self-loops and repeated edges (dropped for
# every engine alike); their nodes are renamed n0, n1, ... in the order first met.
#
# Figures per graph and engine (quality_count.cpp defines them): seconds (the whole process),
# rows, width (in box widths), crossings, through (segment and foreign box pairs), upward
# edges, bends.  Then, per graph, the mode's figures (graphnode -route 1's where the mode is
# not available) over the best peer's for each figure: "x0.50" is half the best peer's;
# "=" both zero; "+N" N where the best peer has 0.

set here [file dirname [file normalize [info script]]]
source [file join $here .. tests lib graphs.tcl]
source [file join $here timed.tcl]

proc usage {} {
    puts stderr "usage: tclsh8.6 bench/quality.tcl ?BUILD-DIR? ?-graphs LIST? ?-engines LIST?\
                 ?-limit SECONDS? ?-efforts LIST? ?-npm DIR?"
    exit 1
}

set build [file join $here .. build-bench]
set graphs {}
set engines {gn gn-route mode dot igraph elk dagre}
set limit 120
set efforts {0 default 10}
set npm {}
bench_args $argv build {-graphs -engines -limit -efforts -npm}
set build [file normalize $build]
if {$npm eq ""} { set npm [file join $build quality-npm] }
set npm [file normalize $npm]
set zavi [file join $build zavi]
set counter [file join $build quality-count]
foreach f [list $zavi [file join $build libgraphnode.so] $counter] {
    if {![file exists $f]} {
        puts stderr "no $f (make build-bench)"
        exit 1
    }
}
set work [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
              zavi-quality-bench-[pid]]
file mkdir $work

# The counter's own check first: figures of a broken counter mean nothing.
if {[catch {exec $counter -check} out]} {
    puts stderr "quality-count -check failed:\n$out"
    exit 1
}

# ---- the peers ---------------------------------------------------------------------------

set python /usr/bin/python3
# Address space of a peer's process: a run that needs more fails (and counts as cut off).
set memory [expr {12 * 1024 * 1024 * 1024}]
set drawing_limit [expr {2 * 1024 * 1024 * 1024}]
# The counter's own cut-off: a drawing of 100,000 nodes whose edges run straight across
# thousands of rows takes it minutes.
set count_limit 900
set have(gn) 1
set have(gn-route) 1
set have(dot) [expr {[auto_execok dot] ne ""}]
set have(igraph) [expr {![catch {exec $python -c "import igraph"}]}]
set have(elk) [expr {[auto_execok node] ne ""
                     && [file exists [file join $npm node_modules elkjs package.json]]}]
set have(dagre) [expr {[auto_execok node] ne ""
                       && [file exists [file join $npm node_modules dagre package.json]]}]
set have(mode) [expr {[exec $zavi [file join $here quality_run.tcl] -probe -quality 1] eq "1"}]

# The engines' columns: the mode's are one per effort.
set columns {}
foreach e $engines {
    if {$e eq "mode"} {
        foreach effort $efforts {
            lappend columns [expr {$effort eq "default" ? "mode" : "mode-e$effort"}]
        }
    } elseif {$e in {gn gn-route dot igraph elk dagre}} {
        lappend columns $e
    } else {
        usage
    }
}
set peers {}
foreach c $columns { if {$c in {dot igraph elk dagre}} { lappend peers $c } }

# The options of each graphnode column.
set gn_options(gn) {}
set gn_options(gn-route) {-route 1}
foreach effort $efforts {
    set c [expr {$effort eq "default" ? "mode" : "mode-e$effort"}]
    set gn_options($c) {-quality 1 -route 1}
    if {$effort ne "default"} { lappend gn_options($c) -effort $effort }
}

# draw COLUMN NAME -- lays graph NAME out with COLUMN's engine into NAME.COLUMN.drawing.
# Result: as timed's, {seconds output} or {skip REASON}.
proc draw {column name} {
    global here work zavi python memory npm gn_options drawing_limit
    set words [file join $work $name.words]
    set drawing [file join $work $name.$column.drawing]
    # The address space of dot's and igraph's processes, and the size of any file that an
    # engine writes (graphnode's drawing of a long graph's routes can run to gigabytes).
    set files [list prlimit --fsize=$drawing_limit]
    set cap [list prlimit --as=$memory --fsize=$drawing_limit]
    switch -glob -- $column {
        gn* - mode* {
            return [timed {*}$files $zavi [file join $here quality_run.tcl] $words $drawing \
                        {*}$gn_options($column)]
        }
        dot {
            set plain [file join $work $name.plain]
            set r [timed {*}$cap dot -Tplain [file join $work $name.dot] -o $plain]
            if {[lindex $r 0] ne "skip"} {
                exec $python [file join $here quality_peers.py] dot $plain $drawing
                file delete $plain
            }
            return $r
        }
        igraph {
            return [timed {*}$cap $python [file join $here quality_peers.py] igraph $words \
                        $drawing]
        }
        elk - dagre {
            # ELK recurses deeply on graphs of 10,000 nodes: a stack of 1 GB (V8's limit in
            # kB, within the process's own).
            return [timed prlimit --fsize=$drawing_limit --stack=[expr {1 << 31}] \
                        node --max-old-space-size=[expr {$memory / 1024 / 1024}] \
                        --stack-size=1000000 [file join $here quality_js.js] $column $npm \
                        $words $drawing]
        }
    }
}

# ---- the corpus --------------------------------------------------------------------------

set corpus {}
set f [open [file join $here quality-corpus.txt]]
foreach line [split [read $f] \n] {
    if {[string trim $line] eq "" || [string index $line 0] eq "#"} continue
    lassign $line name source
    if {[llength $graphs] && $name ni $graphs} continue
    lappend corpus $name $source [lrange $line 2 end]
}
close $f
if {[catch {exec $python [file join $here quality_corpus.py] \
                 [file join $here quality-corpus.txt] $work {*}$graphs} out]} {
    puts stderr "the corpus could not be made: $out"
    exit 1
}

# prepare NAME EDGES -- NAME.words (graphnode's words, also the peers' edge list) and
# NAME.dot from EDGES ({from to} pairs of any names), without self-loops and repeated edges.
# Result: {nodes edges}.
proc prepare {name edges} {
    global work
    lassign [graphs::distinct $edges] words nodes
    set f [open [file join $work $name.words] w]
    puts $f [join $words \n]
    close $f
    set f [open [file join $work $name.dot] w]
    puts $f "digraph G {\n  nodesep=0.5; ranksep=0.5;"
    puts $f "  node \[shape=box width=1 height=0.5 fixedsize=true label=\"\"\];"
    puts $f "  edge \[arrowhead=none\];"
    foreach w $words { puts $f "  [lindex $w 0] -> [lindex $w 1];" }
    puts $f "}"
    close $f
    return [list $nodes [llength $words]]
}

set sized {}
foreach {name source roots} $corpus {
    switch -- $source {
        dag - cyclic {
            lassign $roots n seed
            set edges [expr {$source eq "dag" ? [graphs::randdag $n $seed]
                                              : [graphs::uniform $n $seed]}]
        }
        default {
            set f [open [file join $work $name.graph]]
            set edges [split [string trim [read $f]] \n]
            close $f
        }
    }
    set size($name) [prepare $name $edges]
    set origin($name) $source
    lappend sized [list $name [::tcl::mathop::+ {*}$size($name)]]
}
set order {}
foreach p [lsort -integer -index 1 $sized] { lappend order [lindex $p 0] }

# ---- running and counting ----------------------------------------------------------------

set figures {rows width crossings through upward bends}
array set result {}
array set cut {}

set cpu [lindex [split [exec grep -m1 {model name} /proc/cpuinfo] :] 1]
puts "graphnode layout quality benchmark ([exec uname -m],$cpu)"
puts "build: $build"
puts "limit per run: $limit s; an engine cut off or failed is skipped on the larger graphs\
      of that source"
foreach c {dot igraph elk dagre} {
    if {$c in $peers && !$have($c)} { puts "$c: not installed" }
}
if {!$have(mode)} { puts "mode (graphnode -quality 1 -effort N): not available in this build" }
puts "figures: rows, width in box widths, crossings, through = segment passing a foreign box,"
puts "upward edges, bends; s = whole process seconds\n"

# cell VALUE -- a figure as printed.
proc cell {figure value} {
    return [expr {$figure eq "width" ? [format %.1f $value] : $value}]
}

foreach name $order {
    lassign $size($name) nodes edges
    set total [expr {$nodes + $edges}]
    puts "$name: $nodes nodes, $edges edges"
    puts [format "  %-10s %8s %6s %9s %10s %9s %7s %9s" engine s rows width crossings through \
              upward bends]
    foreach c $columns {
        set engine [expr {[string match mode* $c] ? "mode" : $c}]
        if {!$have($engine)} {
            set why [expr {$engine eq "mode" ? "not available" : "not installed"}]
            set result($name,$c) [list skip $why]
        } elseif {[info exists cut($c,$origin($name))] && $total > $cut($c,$origin($name))} {
            set why "cut off or failed on a smaller $origin($name) graph"
            set result($name,$c) [list skip $why]
        } else {
            set r [draw $c $name]
            set drawing [file join $work $name.$c.drawing]
            if {[lindex $r 0] eq "skip"} {
                file delete $drawing
                set result($name,$c) $r
                set key $c,$origin($name)
                if {![info exists cut($key)] || $total < $cut($key)} { set cut($key) $total }
            } else {
                set engine_limit $limit
                set limit $count_limit
                set counted [timed $counter $drawing]
                set limit $engine_limit
                if {[lindex $counted 0] eq "skip"} {
                    set result($name,$c) [list skip "not counted: [lindex $counted 1]"]
                } else {
                    set result($name,$c) [list [lindex $r 0] {*}[lindex $counted 1]]
                }
                file delete $drawing
            }
        }
        set v $result($name,$c)
        if {[lindex $v 0] eq "skip"} {
            puts [format "  %-10s (%s)" $c [lindex [split [lindex $v 1] \n] 0]]
        } else {
            set d [lrange $v 1 end]
            set cells {}
            foreach fig $figures { lappend cells [cell $fig [dict get $d $fig]] }
            puts [format "  %-10s %8.2f %6s %9s %10s %9s %7s %9s" $c [lindex $v 0] {*}$cells]
        }
        flush stdout
    }
    puts ""
}

# ---- the mode against the best peer ------------------------------------------------------

# figure NAME COLUMN FIGURE -- a counted figure, or "".
proc figure {name column fig} {
    global result
    if {![info exists result($name,$column)]} { return "" }
    set v $result($name,$column)
    if {[lindex $v 0] eq "skip"} { return "" }
    return [dict get [lrange $v 1 end] $fig]
}

set mine [expr {$have(mode) && "mode" in $columns ? "mode" : "gn-route"}]
set what [expr {$mine eq "mode" ? "graphnode -quality 1 -route 1"
                                  : "graphnode -route 1 (the mode is not available)"}]
puts "$what\
      / the best peer (of [join $peers {, }]) per figure:"
puts [format "  %-20s %8s %9s %8s %10s %9s %8s %9s" graph nodes rows width crossings through \
          upward bends]
foreach name $order {
    set cells {}
    foreach fig $figures {
        set m [figure $name $mine $fig]
        set best {}
        foreach p $peers {
            set v [figure $name $p $fig]
            if {$v ne "" && ($best eq "" || $v < $best)} { set best $v }
        }
        if {$m eq "" || $best eq ""} {
            lappend cells -
        } elseif {$best == 0} {
            if {$m == 0} { lappend cells = } else { lappend cells +[cell $fig $m] }
        } else {
            lappend cells [format "x%.2f" [expr {double($m) / $best}]]
        }
    }
    puts [format "  %-20s %8d %9s %8s %10s %9s %8s %9s" $name [lindex $size($name) 0] {*}$cells]
}
file delete -force $work
