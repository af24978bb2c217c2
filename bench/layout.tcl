# layout.tcl -- the layout benchmark: graphnode against Graphviz dot and igraph's layered
# layout on the same random graphs, and graphnode's own growth with size.
#
# Usage: tclsh8.6 bench/layout.tcl ?BUILD-DIR? ?-quick?
# BUILD-DIR holds zavi and libgraphnode.so (default: build).  Needs the Debian packages
# graphviz and python3-igraph for the peers; a missing peer is reported and skipped.
#
# Graphs: a sparse random DAG (2 edges per node, each between two uniformly random nodes,
# from the lower-numbered to the higher) and a random graph with cycles (2 edges per node
# between uniformly random nodes), at 1,000, 10,000 and 100,000 nodes; each written as a DOT
# file, an edge list and graphnode words.  Every tool runs as its own process and is timed
# from start to exit (end to end); a peer is skipped at a size where it would take over two
# minutes (judged from the size below it, or cut off at two minutes).

set here [file dirname [file normalize [info script]]]
source [file join $here .. tests lib graphs.tcl]
source [file join $here timed.tcl]

set build [file normalize [expr {[llength $argv] && [lindex $argv 0] ne "-quick"
                                 ? [lindex $argv 0] : [file join $here .. build]}]]
set quick [expr {"-quick" in $argv}]
set zavi [file join $build zavi]
if {![file executable $zavi] || ![file exists [file join $build libgraphnode.so]]} {
    puts stderr "no zavi and libgraphnode.so in $build"
    exit 1
}
set limit 120.0
set work [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
              zavi-layout-bench-[pid]]
file mkdir $work

# write_graph NAME WORDS -- NAME.dot, NAME.edges (also the graphnode words, one per line).
proc write_graph {name words} {
    global work
    set f [open [file join $work $name.edges] w]
    puts $f [join $words \n]
    close $f
    set f [open [file join $work $name.dot] w]
    puts $f "digraph G {"
    foreach w $words {
        lassign $w a b
        puts $f "  $a -> $b;"
    }
    puts $f "}"
    close $f
}

set have_dot [expr {[auto_execok dot] ne ""}]
set have_igraph [expr {![catch {exec /usr/bin/python3 -c "import igraph"}]}]
set dot_cheap {-Gnslimit=0 -Gnslimit1=0 -Gmclimit=0.01 -Gsplines=line}

set sizes [expr {$quick ? {1000 10000} : {1000 10000 100000}}]
set kinds {dag cyclic}
array set result {}

puts "graphnode layout benchmark ([exec uname -m], [lindex [split [exec grep -m1 {model name} /proc/cpuinfo] :] 1])"
puts "times in seconds, each tool end to end as its own process; ratio = peer / graphnode"
puts "graphs: dag = random DAG, 2 edges per node between uniformly random nodes, lower to higher;"
puts "        cyclic = 2 edges per node between uniformly random nodes (cycles of every length)"
puts "graphnode: zavi bench/layout_run.tcl collect, callbacks {lappend edges} / {lappend nodes}, best of 5"
puts "dot: dot -Tplain FILE -o /dev/null, default settings; cheapest: $dot_cheap"
puts "igraph: python3 layout_sugiyama(maxiter=5), whole process\n"

foreach kind $kinds {
    foreach n $sizes {
        set words [expr {$kind eq "dag" ? [graphs::randdag $n 1] : [graphs::uniform $n 1]}]
        set name $kind-$n
        write_graph $name $words
        set edges [file join $work $name.edges]
        set dotfile [file join $work $name.dot]

        # graphnode: zavi loads the library, reads the words, lays out, collects coordinates.
        set best {}
        foreach i {1 2 3 4 5} {
            lassign [timed $zavi [file join $here layout_run.tcl] $edges collect] s
            if {$best eq "" || $s < $best} { set best $s }
        }
        set result(gn,$name) $best
        lassign [timed $zavi [file join $here layout_run.tcl] $edges bare 3] s us
        set result(bare,$name) [expr {$us * 1000.0 / [llength $words]}]

        # dot: default settings on the DAGs; its cheapest settings on the cyclic graphs (and
        # also on the DAGs, for comparison).
        foreach variant {default cheap} {
            if {$kind eq "cyclic" && $variant eq "default"} continue
            set key dot-$variant,$name
            set settings [expr {$variant eq "cheap" ? $dot_cheap : {}}]
            set prev [lsearch -inline -exact $sizes [expr {$n / 10}]]
            if {!$have_dot} {
                set result($key) {skip "not installed"}
            } elseif {$prev ne "" && [info exists result($key-num,$kind-$prev)]
                      && $result($key-num,$kind-$prev) * 10 > $limit} {
                set result($key) [list skip "~[expr {int($result($key-num,$kind-$prev) * 10)}]+ s at this size"]
            } elseif {$prev ne "" && [lindex $result(dot-$variant,$kind-$prev) 0] eq "skip"} {
                set result($key) [list skip "skipped at the size below"]
            } else {
                set r [timed dot -Tplain {*}$settings $dotfile -o /dev/null]
                set result($key) [lindex $r 0]
                if {[lindex $r 0] eq "skip"} {
                    set result($key) $r
                } else {
                    set result(dot-$variant-num,$name) [lindex $r 0]
                }
            }
        }

        # igraph: layout_sugiyama with maxiter=5, the system's python.
        set key igraph,$name
        set prev [lsearch -inline -exact $sizes [expr {$n / 10}]]
        if {!$have_igraph} {
            set result($key) {skip "not installed"}
        } elseif {$prev ne "" && [lindex $result(igraph,$kind-$prev) 0] eq "skip"} {
            set result($key) [list skip "skipped at the size below"]
        } elseif {$prev ne "" && $result(igraph,$kind-$prev) * 10 > $limit} {
            set result($key) [list skip "~[expr {int($result(igraph,$kind-$prev) * 10)}]+ s at this size"]
        } else {
            set r [timed /usr/bin/python3 [file join $here layout_igraph.py] $edges]
            if {[lindex $r 0] eq "skip"} {
                set result($key) $r
            } else {
                set result($key) [lindex $r 0]
                set result(igraph-inner,$name) [lindex $r 1 0]
            }
        }
    }
}

# cell VALUE GN -- a time with its ratio to graphnode's, or the reason it was skipped.
proc cell {value gn} {
    if {[lindex $value 0] eq "skip"} { return "skipped ([lindex $value 1])" }
    return [format "%8.3f  (x%.0f)" $value [expr {$value / $gn}]]
}

foreach kind $kinds {
    puts [format "%-7s %8s %10s   %-24s %-24s %-24s" $kind nodes graphnode \
              "dot -Tplain default" "dot -Tplain cheapest" "igraph sugiyama"]
    foreach n $sizes {
        set name $kind-$n
        set gn $result(gn,$name)
        set d [expr {[info exists result(dot-default,$name)] ? [cell $result(dot-default,$name) $gn] : "-"}]
        puts [format "%-7s %8d %10.4f   %-24s %-24s %-24s" "" $n $gn $d \
                  [cell $result(dot-cheap,$name) $gn] [cell $result(igraph,$name) $gn]]
    }
    puts ""
}

puts "igraph's layout_sugiyama call alone (in its process):"
foreach kind $kinds {
    foreach n $sizes {
        if {[info exists result(igraph-inner,$kind-$n)]} {
            puts [format "  %-7s %8d %10.4f s" $kind $n $result(igraph-inner,$kind-$n)]
        }
    }
}

puts "\ngraphnode layout alone (no callbacks, best of 3 in one process), per edge:"
foreach kind $kinds {
    foreach n $sizes {
        puts [format "  %-7s %8d %8.0f ns/edge" $kind $n $result(bare,$kind-$n)]
    }
}

# Growth of the layout alone with size on the DAGs, as exponents between sizes.
puts "\ngraphnode growth, layout alone on random DAGs (t ~ N^k between neighbouring sizes):"
set growth [expr {$quick ? {10000 20000 40000} : {10000 20000 40000 80000 160000}}]
set prev {}
foreach n $growth {
    set name growth-$n
    write_graph $name [graphs::randdag $n 1]
    set edges [file join $work $name.edges]
    lassign [timed $zavi [file join $here layout_run.tcl] $edges bare 5] s us
    set line [format "  %8d %10.1f ms %8.0f ns/edge" $n [expr {$us / 1000.0}] \
                  [expr {$us * 1000.0 / (2 * $n)}]]
    if {$prev ne ""} {
        lassign $prev pn pus
        append line [format "   k = %.2f" [expr {log(double($us) / $pus) / log(double($n) / $pn)}]]
    }
    puts $line
    set prev [list $n $us]
}
file delete -force $work
