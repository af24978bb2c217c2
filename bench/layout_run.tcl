# layout_run.tcl -- run by zavi for the layout benchmark: loads the graphnode library from
# beside the zavi binary, reads graphnode connection words (one per line) and lays them out.
# Usage: zavi layout_run.tcl WORDS-FILE collect|bare ?REPEAT?
#   collect: callbacks gather every name and coordinate into two lists (the end-to-end case);
#            prints the number of list elements gathered.
#   bare:    no callbacks; lays the graph out REPEAT times and prints the best time in us.

lassign $argv file mode repeat
set bin [file dirname [file dirname [file normalize [info nameofexecutable]/___]]]
_loadc [file join $bin libgraphnode.so] Graphnode 1.0
set f [open $file r]
set words [split [string trimright [read $f] \n] \n]
close $f

if {$mode eq "collect"} {
    set edges {}
    set nodes {}
    graphnode -edgecmd {lappend edges} -nodecmd {lappend nodes} {*}$words
    puts [expr {[llength $edges] + [llength $nodes]}]
} else {
    if {$repeat eq ""} { set repeat 3 }
    set best {}
    for {set i 0} {$i < $repeat} {incr i} {
        set t [clock microseconds]
        graphnode {*}$words
        set t [expr {[clock microseconds] - $t}]
        if {$best eq "" || $t < $best} { set best $t }
    }
    puts $best
}
