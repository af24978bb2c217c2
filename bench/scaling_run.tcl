# scaling_run.tcl -- run by zavi for the scaling benchmark: loads the graphnode library from
# beside the zavi binary, reads graphnode connection words (one per line) and lays them out.
# Usage: zavi scaling_run.tcl WORDS-FILE MODE ?OPTION VALUE ...?
#   alone:   no callbacks; lays the graph out once, and twice more when that took under a
#            second; prints the best time in microseconds.
#   count:   callbacks that count the edges and nodes reported (a whole process, as a peer
#            runs); prints the two counts.
#   memory-bare, memory-noop: lays the graph out once, without callbacks or with no-op
#            callbacks, and prints the peak resident memory (kB) that the call added to what
#            the words took once read (the peak is reset before the call).
# The OPTIONs go to graphnode as they are (-route 1, -merge 1, ...).

set words_file [lindex $argv 0]
set mode [lindex $argv 1]
set options [lrange $argv 2 end]
set bin [file dirname [file dirname [file normalize [info nameofexecutable]/___]]]
_loadc [file join $bin libgraphnode.so] Graphnode 1.0

# status FIELD -- a field of /proc/self/status, in kB.
proc status {field} {
    set f [open /proc/self/status]
    regexp "$field:\\s+(\\d+)" [read $f] -> kb
    close $f
    return $kb
}

set f [open $words_file r]
set words [split [string trimright [read $f] \n] \n]
close $f

switch -- $mode {
    alone {
        set best {}
        for {set i 0} {$i < 3} {incr i} {
            set t [clock microseconds]
            graphnode {*}$options {*}$words
            set t [expr {[clock microseconds] - $t}]
            if {$best eq "" || $t < $best} { set best $t }
            if {$t >= 1000000} break
        }
        puts $best
    }
    count {
        set edges 0
        set nodes 0
        proc count_edge {args} { incr ::edges }
        proc count_node {args} { incr ::nodes }
        graphnode -edgecmd count_edge -nodecmd count_node {*}$options {*}$words
        puts "$edges $nodes"
    }
    memory-bare - memory-noop {
        # The words' string forms exist once read; reading them may have peaked higher, so
        # the peak is reset to what is resident now.
        foreach w $words { string length $w }
        set f [open /proc/self/clear_refs w]
        puts -nonewline $f 5
        close $f
        set before [status VmRSS]
        proc noop {args} {}
        if {$mode eq "memory-noop"} {
            graphnode -edgecmd noop -nodecmd noop {*}$options {*}$words
        } else {
            graphnode {*}$options {*}$words
        }
        puts [expr {[status VmHWM] - $before}]
    }
    default {
        puts stderr "unknown mode $mode"
        exit 1
    }
}
