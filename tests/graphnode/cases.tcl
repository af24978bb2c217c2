# cases.tcl -- run by zavi: loads the graphnode library and runs every invocation of a case
# file, writing one line per case to standard output:
#     NAME CODE RESULT EDGES NODES
# a Tcl list, EDGES and NODES being the evaluated callbacks in the order they came.
# Usage: zavi cases.tcl LIBRARY CASEFILE

lassign $argv library casefile
_loadc $library Graphnode 1.0

proc E {args} { lappend ::edges [info level 0] }
proc N {args} { lappend ::nodes [info level 0] }

# run_case ARGS -- one graphnode call with the callbacks collecting into ::edges, ::nodes.
proc run_case {words} {
    set ::edges {}
    set ::nodes {}
    set code [catch {graphnode {*}$words} result]
    return [list $code $result $::edges $::nodes]
}

set f [open $casefile r]
fconfigure $f -encoding utf-8
while {[gets $f line] >= 0} {
    if {[regexp {^case (\S+)$} $line -> name]} {
        set current $name
    } elseif {[string match "args *" $line]} {
        puts [list $current {*}[run_case [string range $line 5 end]]]
    }
}
close $f
