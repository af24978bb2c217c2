# quality_run.tcl -- run by zavi for the layout quality benchmark: loads the graphnode library
# from beside the zavi binary, lays out graphnode connection words (one per line) and writes
# the drawing for the counter (bench/quality_count.cpp says what a drawing file holds).
# Usage: zavi quality_run.tcl WORDS-FILE DRAWING-FILE ?OPTION VALUE ...?
#        zavi quality_run.tcl -probe OPTION VALUE ...
# The OPTIONs go to graphnode as they are (-route 1, ...).  A node's box on graphnode's grid
# is 4 columns wide and half a row high around its position: two named nodes of a row stand
# at least 6 columns apart, so half a box width lies between their boxes, and a box height
# between two rows' boxes.
# -probe prints 1 when graphnode takes the OPTIONs as options, else 0: an option it does not
# know is skipped on its own, so that its value becomes the first connection, "{a b}" the
# second, and the call fails.

set bin [file dirname [file dirname [file normalize [info nameofexecutable]/___]]]
_loadc [file join $bin libgraphnode.so] Graphnode 1.0

if {[lindex $argv 0] eq "-probe"} {
    set edges {}
    set code [catch {graphnode -edgecmd {lappend edges} {*}[lrange $argv 1 end] -- {a b}}]
    puts [expr {!$code && [llength $edges] == 6 && [lrange $edges 0 1] eq {a b}}]
    exit
}
set options [lassign $argv words_file drawing]
set f [open $words_file r]
set words [split [string trimright [read $f] \n] \n]
close $f

set out [open $drawing w]
fconfigure $out -buffering full
puts $out "box 4 0.5"
proc node {name x y} { puts $::out "node $name $x $y" }
proc edge {args} { puts $::out "edge [join $args]" }
graphnode -nodecmd node -edgecmd edge {*}$options -- {*}$words
close $out
