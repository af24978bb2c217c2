# quality_large.tcl -- the quality layout on large random graphs, each run as a whole process
# the way bench/quality.tcl runs it (zavi with bench/quality_run.tcl, callbacks writing the
# drawing), against graphnode -route 1 on the same graph, every drawing measured by
# quality-count.  The graphs are bench/quality.tcl's random ones (graphs::randdag, or
# graphs::uniform for cyclic), seed 1, at sizes the corpus does not hold.
# Usage: tclsh8.6 bench/quality_large.tcl ?BUILD-DIR? ?-sizes LIST? ?-kind dag|cyclic?
#        ?-engines LIST? ?-limit SECONDS? ?-keep DIR?
# -engines takes mode (the default effort), mode-eN (effort N) and gn-route.  With -keep the
# graphs' word files stay in DIR and are made again only when missing.

set here [file dirname [file normalize [info script]]]
source [file join $here .. tests lib graphs.tcl]
source [file join $here timed.tcl]

proc usage {} {
    puts stderr "usage: tclsh8.6 bench/quality_large.tcl ?BUILD-DIR? ?-sizes LIST?\
                 ?-kind dag|cyclic? ?-engines LIST? ?-limit SECONDS? ?-keep DIR?"
    exit 1
}

set build [file join $here .. build-bench]
set sizes {100000 1000000}
set kind dag
set engines {mode gn-route}
set limit 600
set keep {}
bench_args $argv build {-sizes -kind -engines -limit -keep}
if {$kind ni {dag cyclic}} usage
set build [file normalize $build]
set zavi [file join $build zavi]
set counter [file join $build quality-count]
foreach f [list $zavi $counter] {
    if {![file exists $f]} {
        puts stderr "no $f (make build-bench)"
        exit 1
    }
}
set work [expr {$keep ne "" ? [file normalize $keep]
                : [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
                       zavi-quality-large-[pid]]}]
file mkdir $work

# The graph's words without self-loops and repeated edges, as bench/quality.tcl writes them.
proc words_file {n} {
    global work kind
    set path [file join $work $kind-$n.words]
    if {[file exists $path]} { return $path }
    set edges [expr {$kind eq "dag" ? [graphs::randdag $n 1] : [graphs::uniform $n 1]}]
    set f [open $path.part w]
    puts $f [join [lindex [graphs::distinct $edges] 0] \n]
    close $f
    file rename -force $path.part $path
    return $path
}

puts "graphnode quality layout on large random graphs ($kind, seed 1); s = whole process"
puts [format "  %-10s %9s %8s %6s %9s %12s %9s %7s %10s" engine nodes s rows width crossings \
          through upward bends]
foreach n $sizes {
    set words [words_file $n]
    foreach c $engines {
        switch -regexp -matchvar m -- $c {
            {^mode$} { set options {-quality 1 -route 1} }
            {^mode-e([0-9]+)$} { set options [list -quality 1 -route 1 -effort [lindex $m 1]] }
            {^gn-route$} { set options {-route 1} }
            default usage
        }
        set drawing [file join $work $kind-$n.$c.drawing]
        set r [timed $zavi [file join $here quality_run.tcl] $words $drawing {*}$options]
        if {[lindex $r 0] eq "skip"} {
            puts [format "  %-10s %9s (%s)" $c $n [lindex $r 1]]
        } else {
            set counted [timed $counter $drawing]
            if {[lindex $counted 0] eq "skip"} {
                puts [format "  %-10s %9s %8.2f (not counted: %s)" $c $n [lindex $r 0] \
                          [lindex $counted 1]]
            } else {
                set d [lindex $counted 1]
                puts [format "  %-10s %9s %8.2f %6s %9.1f %12s %9s %7s %10s" $c $n \
                          [lindex $r 0] [dict get $d rows] [dict get $d width] \
                          [dict get $d crossings] [dict get $d through] [dict get $d upward] \
                          [dict get $d bends]]
            }
        }
        file delete $drawing
        flush stdout
    }
}
if {$keep eq ""} { file delete -force $work }
