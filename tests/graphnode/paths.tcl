# paths.tcl -- run by zavi: every graphnode call of a case file, and random graphs, each laid
# out twice: with the callback prefixes E and N, and with prefixes of the same commands
# written so that they are not literal words ({\x45} and {\x4e}), which the command
# evaluates as composed scripts.  Prints one line per call whose two runs differ, then
# "calls N".
# Usage: zavi paths.tcl LIBRARY CASEFILE GRAPHSFILE RANDOM-GRAPHS

lassign $argv library casefile graphsfile count
_loadc $library Graphnode 1.0
source $graphsfile

# The callbacks record their words, their level, the frame depth and the frame of their
# evaluation; the frame's command text shows the prefix as written, so the script path's
# escape is put back to the letter it stands for.
proc record {args} {
    set frame [info frame -2]
    set cmd [dict get $frame cmd]
    foreach {escape letter} {\\x45 E \\x4e N} {
        if {[string first $escape $cmd] == 0} {
            set cmd $letter[string range $cmd 4 end]
        }
    }
    dict set frame cmd $cmd
    set caller [uplevel 2 {info level}]
    lappend ::trace [list [info level -1] [info level] $caller [info frame] $frame]
    if {[info exists ::fail] && [incr ::fail -1] == 0} { error "stop here" {} {STOP HERE} }
}
proc E {args} { record {*}$args }
proc N {args} { record {*}$args }

# run WORDS -- one call from inside a procedure, with its trace, result and error options.
proc run {words} {
    set ::trace {}
    set code [catch {graphnode {*}$words} result options]
    set info [expr {$code ? [dict get $options -errorinfo] : ""}]
    set info [string map [list \\x45 E \\x4e N] $info]
    # Tcl shortens a long command in errorInfo to its first 150 bytes, so the escaped
    # prefix leaves three bytes fewer of the rest: compare the first 100.
    regsub -all -line {^(".{100}).*\.\.\."$} $info {\1...} info
    set ec [expr {$code ? [dict get $options -errorcode] : ""}]
    return [list $code $result $ec $info $::trace]
}

# both WORDS ?FAIL? -- the call on both paths, compared; FAIL makes the FAILth callback fail.
proc both {words {fail ""}} {
    set forced {}
    set value 0
    foreach w $words {
        if {$value && $w in {E N}} {
            lappend forced [expr {$w eq "E" ? "\\x45" : "\\x4e"}]
        } else {
            lappend forced $w
        }
        set value [expr {!$value && $w in {-edgecmd -nodecmd}}]
    }
    if {$fail ne ""} { set ::fail $fail }
    set literal [run $words]
    if {$fail ne ""} { set ::fail $fail }
    set script [run $forced]
    unset -nocomplain ::fail
    incr ::calls
    if {$literal ne $script} {
        puts [list differ $words $literal $script]
    }
}

set calls 0
set f [open $casefile r]
fconfigure $f -encoding utf-8
while {[gets $f line] >= 0} {
    if {[string match "args *" $line]} {
        set words [string range $line 5 end]
        both $words
        both $words 2
    }
}
close $f

expr {srand(13)}
for {set i 0} {$i < $count} {incr i} {
    set n [expr {2 + int(rand() * 30)}]
    set words [graphs::uniform $n [expr {$i + 1}] [expr {0.5 + rand() * 2}]]
    set options [list -edgecmd E -nodecmd N -route [expr {$i % 2}] -merge [expr {$i % 3 == 0}] \
                     -xscale [expr {$i % 5}] -yoffs [expr {$i % 7 - 3}]]
    both [concat $options $words]
    both [concat $options $words] [expr {1 + $i % 9}]
}
puts "calls $calls"
