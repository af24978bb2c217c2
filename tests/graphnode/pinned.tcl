# pinned.tcl -- the pinned transcripts of transcripts.tcl, budget.tcl, long_routes.tcl and
# quality_drawings.tcl: the check that transcripts.test, long_routes.test and quality.test make
# of a build, and the command that records them anew.
#
# Each of the four scripts lays out its graphs and gives, per graph (a case, a call), the
# transcript of what the calling script sees: a line per callback, in order, then the call's
# outcome.  NAME.crc pins the CRC-32 of every graph's transcript, which is quick to compare;
# NAME.gz keeps the transcripts' lines, so that when a graph's CRC differs the check runs the
# script again for its lines and names the first line that differs: its index in the
# transcript, the line recorded and the line the build gives.
#
# The lines themselves are kept because nothing else gives the text that was expected: a CRC
# per block of callbacks finds where a difference starts but not what stood there, and the
# reference layout of tests/lib lays out single stages in C++, not what a script sees
# (frames, errorInfo, what the callbacks keep).  They are kept as tokens, not as gzip of the
# text: long_routes' transcripts repeat long callbacks' words many times over (each list
# kept, changed or with a word in front, a result that holds every line before it), further
# apart than gzip's window reaches.  NAME.gz is gzip of a Tcl list in UTF-8 of operations and
# their arguments, run on a stack; the strings that s (those of 16 characters or more) and l
# push are remembered, numbered from 0 in order:
#   s STRING    push STRING
#   r D         push remembered string R + D, R being the number the previous r pushed (0
#               before the first)
#   p {N J C}   push elements J to J + C - 1 of remembered string N, read as a list
#   l C         pop C strings and push the list of them, in order
#   g KEY       the strings on the stack are KEY's transcript lines, in order; empty it
# The encoder pushes a remembered string with r.  It pushes a list of 40 characters or more
# and two elements or more that reads back as the same string element by element, then l,
# when an element has 16 characters or more or half its characters are remembered; elements
# that stand in a remembered list go as one p, four or more in a row, from where their first
# three first stand.  Anything else goes with s.
#
# To record all four again with the build in BUILD, after a change of what the scripts see
# that is meant (the CRC files keep their heading comments):
#   tclsh8.6 tests/graphnode/pinned.tcl record BUILD ?NAME ...?
# NAME is transcripts, budget, long_routes or quality_drawings; without one, all four.

namespace eval pinned {
    variable here [file dirname [file normalize [info script]]]

    # NAME {script arguments what}: @LIB@ is the library, @GRAPHS@ tests/lib/graphs.tcl, the
    # mode (crc or lines) follows them; what the script calls one of its keys.
    variable sets {
        transcripts {transcripts.tcl {@LIB@ @GRAPHS@ 300} graph}
        budget      {budget.tcl {@LIB@} call}
        long_routes {long_routes.tcl {@LIB@ @GRAPHS@} case}
        quality_drawings {quality_drawings.tcl {@LIB@ @GRAPHS@} call}
    }

    # How many differing graphs a check describes line by line; the rest it only names.
    variable shown 10
}

# pinned::run NAME MODE -- runs NAME's script in zavi (zavitest::run) in MODE.
# Result: the script's output, decoded from UTF-8; an error when zavi fails or writes on
# standard error.
proc pinned::run {name mode} {
    variable here
    variable sets
    lassign [dict get $sets $name] script words
    set words [string map [list @LIB@ [list [zavitest::lib graphnode]] \
                               @GRAPHS@ [list [file join $here .. lib graphs.tcl]]] $words]
    set r [zavitest::run [zavitest::slurp [file join $here $script]] \
               -args [list {*}$words $mode]]
    if {[dict get $r code] != 0 || [dict get $r err] ne ""} {
        return -code error "$script $mode: zavi exited with [dict get $r code]:\
            [dict get $r err]"
    }
    return [encoding convertfrom utf-8 [dict get $r out]]
}

# pinned::crcs TEXT -- the key and CRC of every line of TEXT (a CRC file or a script's crc
# output) that is not empty or a comment: the CRC is the last word, the key the text before.
# Result: a dict from key to CRC, in order.
proc pinned::crcs {text} {
    set crcs [dict create]
    foreach line [split $text \n] {
        if {$line eq "" || [string match #* $line]} continue
        set at [string last " " $line]
        dict set crcs [string range $line 0 [expr {$at - 1}]] [string range $line $at+1 end]
    }
    return $crcs
}

# pinned::crc LINES -- the CRC-32 of the transcript of LINES, as the scripts compute it.
proc pinned::crc {lines} {
    return [zlib crc32 [encoding convertto utf-8 [join $lines \n]]]
}

# pinned::encode TRANSCRIPTS -- the tokens of a dict from key to transcript lines.
proc pinned::encode {transcripts} {
    variable Seen
    variable Runs
    variable Strings {}
    variable Tokens {}
    variable Last 0
    array unset Seen
    array unset Runs
    dict for {key lines} $transcripts {
        foreach line $lines { Put $line }
        lappend Tokens g $key
    }
    array unset Seen
    array unset Runs
    set Strings {}
    return $Tokens[set Tokens {}]
}

# pinned::Put S -- the tokens that push S.
proc pinned::Put {s} {
    variable Seen
    variable Tokens
    variable Last
    if {[info exists Seen($s)]} {
        lappend Tokens r [expr {$Seen($s) - $Last}]
        set Last $Seen($s)
        return
    }
    if {[Splits $s]} {
        set n [llength $s]
        for {set i 0} {$i < $n} {} {
            set run [Run $s $i]
            if {$run ne ""} {
                lappend Tokens p $run
                incr i [lindex $run 2]
            } else {
                Put [lindex $s $i]
                incr i
            }
        }
        lappend Tokens l $n
    } else {
        lappend Tokens s $s
        if {[string length $s] < 16} return
    }
    Remember $s
}

# pinned::Remember S -- numbers S as the next remembered string and, when it reads as a
# list, notes where each three elements in a row of it first stand, for later runs.
proc pinned::Remember {s} {
    variable Seen
    variable Runs
    variable Strings
    set id [llength $Strings]
    set Seen($s) $id
    lappend Strings $s
    if {![catch {llength $s} n]} {
        for {set j 0} {$j + 3 <= $n} {incr j} {
            set three [lrange $s $j $j+2]
            if {![info exists Runs($three)]} { set Runs($three) [list $id $j] }
        }
    }
}

# pinned::Run LIST I -- the longest run of elements of LIST from I on, four or more, that a
# remembered string holds where the first three of them first stand.
# Result: {ID J COUNT} (the run is elements J to J + COUNT - 1 of string ID), or empty.
proc pinned::Run {list i} {
    variable Runs
    variable Strings
    set three [lrange $list $i $i+2]
    if {[llength $three] < 3 || ![info exists Runs($three)]} {
        return ""
    }
    lassign $Runs($three) id j
    set from [lindex $Strings $id]
    set n [llength $list]
    set limit [expr {min($n - $i, [llength $from] - $j)}]
    for {set count 3} {$count < $limit} {incr count} {
        if {[lindex $list $i+$count] ne [lindex $from $j+$count]} break
    }
    if {$count < 4} { return "" }
    return [list $id $j $count]
}

# pinned::Splits S -- whether S is to be pushed as its elements: a list of 40 characters or
# more and two elements or more that reads back as S, with an element of 16 characters or
# more or half its characters in elements remembered or in runs.
proc pinned::Splits {s} {
    variable Seen
    if {[string length $s] < 40 || [catch {llength $s} n] || $n < 2
        || [list {*}$s] ne $s} {
        return 0
    }
    set covered 0
    for {set i 0} {$i < $n} {} {
        set run [Run $s $i]
        if {$run ne ""} {
            set count [lindex $run 2]
            incr covered [string length [lrange $s $i [expr {$i + $count - 1}]]]
            incr i $count
            continue
        }
        set element [lindex $s $i]
        if {[string length $element] >= 16} {
            return 1
        }
        if {[info exists Seen($element)]} {
            incr covered [string length $element]
        }
        incr i
    }
    return [expr {2 * $covered >= [string length $s]}]
}

# pinned::decode TOKENS -- the dict from key to transcript lines that TOKENS push.
proc pinned::decode {tokens} {
    set last 0
    set seen {}
    set stack {}
    set transcripts [dict create]
    foreach {op arg} $tokens {
        switch -- $op {
            s {
                lappend stack $arg
                if {[string length $arg] >= 16} { lappend seen $arg }
            }
            r { lappend stack [lindex $seen [incr last $arg]] }
            p {
                lassign $arg id j count
                lappend stack {*}[lrange [lindex $seen $id] $j [expr {$j + $count - 1}]]
            }
            l {
                set list [lrange $stack end-[expr {$arg - 1}] end]
                set stack [lreplace $stack[set stack {}] end-[expr {$arg - 1}] end]
                lappend stack $list
                lappend seen $list
            }
            g {
                dict set transcripts $arg $stack
                set stack {}
            }
            default { return -code error "bad token \"$op\"" }
        }
    }
    return $transcripts
}

# pinned::read_kept NAME -- the transcripts that NAME.gz keeps, as pinned::decode gives them.
proc pinned::read_kept {name} {
    variable here
    set data [zavitest::slurp [file join $here $name.gz]]
    return [decode [encoding convertfrom utf-8 [zlib gunzip $data]]]
}

# pinned::excerpt TEXT AT -- TEXT quoted, or when it is long its first 40 characters and
# the 120 about character AT.
proc pinned::excerpt {text at} {
    if {[string length $text] <= 200} {
        return '$text'
    }
    set from [expr {max(0, $at - 40)}]
    set to [expr {$from + 119}]
    set part '[string range $text $from $to]'
    if {$from > 40} {
        set part '[string range $text 0 39]'...$part
    } elseif {$from > 0} {
        set part '[string range $text 0 $to]'
    }
    if {$to + 1 < [string length $text]} {
        append part ...
    }
    return $part
}

# pinned::first_difference EXPECTED ACTUAL -- where the transcript lines ACTUAL first differ
# from EXPECTED, as a message; empty when they are the same.
proc pinned::first_difference {expected actual} {
    set n [llength $expected]
    set m [llength $actual]
    for {set i 0} {$i < min($n, $m)} {incr i} {
        set e [lindex $expected $i]
        set a [lindex $actual $i]
        if {$e eq $a} continue
        set at 0
        while {[string index $e $at] eq [string index $a $at]} { incr at }
        set where [expr {[string length $e] > 200 || [string length $a] > 200
                         ? ", from character $at" : ""}]
        return "index $i (of $n lines)$where: expected [excerpt $e $at]\
            got [excerpt $a $at]"
    }
    if {$n > $m} {
        return "index $m (of $n lines): expected [excerpt [lindex $expected $m] 0]\
            got nothing, the transcript ends there"
    }
    if {$m > $n} {
        return "index $n (of $n lines): expected nothing, the transcript ends there,\
            got [excerpt [lindex $actual $n] 0]"
    }
    return ""
}

# pinned::check NAME -- runs NAME's script under the build being tested and compares each
# graph's transcript with the one pinned in NAME.crc and kept in NAME.gz.
# Result: one message per difference, empty when every transcript is as recorded.
proc pinned::check {name} {
    variable here
    variable sets
    variable shown
    set what [lindex [dict get $sets $name] 2]
    set recorded [crcs [zavitest::slurp [file join $here $name.crc]]]
    set got [crcs [run $name crc]]
    set problems {}
    set differ {}
    dict for {key crc} $got {
        if {![dict exists $recorded $key]} {
            lappend problems "$name $what $key: not recorded in $name.crc"
        } elseif {[dict get $recorded $key] ne $crc} {
            lappend differ $key
        }
    }
    dict for {key crc} $recorded {
        if {![dict exists $got $key]} {
            lappend problems "$name $what $key: recorded in $name.crc, not laid out"
        }
    }
    if {$differ eq ""} {
        return $problems
    }
    set actual [decode_output [run $name lines]]
    set kept [read_kept $name]
    foreach key [lrange $differ 0 $shown-1] {
        set message "$name $what $key: "
        if {![dict exists $kept $key]
            || [crc [dict get $kept $key]] ne [dict get $recorded $key]} {
            append message "$name.gz does not keep the transcript that $name.crc pins;\
                record them again"
        } elseif {![dict exists $actual $key]} {
            append message "the script gave no lines"
        } else {
            set difference [first_difference [dict get $kept $key] [dict get $actual $key]]
            append message [expr {$difference ne "" ? $difference
                                  : "the lines are as recorded, their CRC is not"}]
        }
        lappend problems $message
    }
    if {[llength $differ] > $shown} {
        lappend problems "$name: [llength $differ] transcripts differ in all;\
            [expr {[llength $differ] - $shown}] more: [join [lrange $differ $shown end] {, }]"
    }
    return $problems
}

# pinned::kept_as_pinned NAME -- compares the transcripts that NAME.gz keeps with the CRCs
# that NAME.crc pins, so that a failing check can always show the lines expected.
# Result: one message per graph they disagree on, empty when they agree.
proc pinned::kept_as_pinned {name} {
    variable here
    set recorded [crcs [zavitest::slurp [file join $here $name.crc]]]
    set kept [read_kept $name]
    set problems {}
    if {[dict keys $kept] ne [dict keys $recorded]} {
        lappend problems "$name.gz and $name.crc hold different graphs"
    }
    dict for {key lines} $kept {
        if {[dict exists $recorded $key] && [crc $lines] ne [dict get $recorded $key]} {
            lappend problems "$name $key: $name.gz does not keep the transcript pinned"
        }
    }
    return $problems
}

# pinned::decode_output TEXT -- a script's lines output as a dict, checked to be one.
proc pinned::decode_output {text} {
    if {[catch {dict size $text}]} {
        return -code error "the lines output is not a dict"
    }
    return $text
}

# pinned::record NAME -- runs NAME's script and writes NAME.crc and NAME.gz anew; NAME.crc
# keeps its heading comment.  The CRCs written are the crc output's; the lines kept must
# read back as lines of the same CRCs.
proc pinned::record {name} {
    variable here
    set crcfile [file join $here $name.crc]
    set heading {}
    if {[file exists $crcfile]} {
        foreach line [split [zavitest::slurp $crcfile] \n] {
            if {![string match #* $line]} break
            append heading $line\n
        }
    }
    set text [run $name crc]
    set crcs [crcs $text]
    set lines [decode_output [run $name lines]]
    set data [zlib gzip [encoding convertto utf-8 [encode $lines]] -level 9]
    set back [decode [encoding convertfrom utf-8 [zlib gunzip $data]]]
    if {[dict keys $back] ne [dict keys $crcs]} {
        return -code error "$name: the crc and lines outputs name different graphs"
    }
    dict for {key crc} $crcs {
        if {[dict get $back $key] ne [dict get $lines $key]
            || [crc [dict get $back $key]] ne $crc} {
            return -code error "$name $key: the lines kept do not read back as the transcript"
        }
    }
    set f [open $crcfile.new wb]
    puts -nonewline $f $heading[string trimright $text \n]\n
    close $f
    set f [open [file join $here $name.gz.new] wb]
    puts -nonewline $f $data
    close $f
    file rename -force $crcfile.new $crcfile
    file rename -force [file join $here $name.gz.new] [file join $here $name.gz]
    puts "$name: [dict size $crcs] transcripts recorded in $name.crc and $name.gz"
}

# Run as a script: pinned.tcl record BUILD ?NAME ...?
if {[info exists argv0] && [file normalize $argv0] eq [file normalize [info script]]} {
    lassign $argv command build
    if {$command ne "record" || $build eq ""} {
        puts stderr "usage: tclsh8.6 [info script] record BUILD ?NAME ...?"
        exit 2
    }
    set ::env(ZAVI_BUILD) [file normalize $build]
    set names [lrange $argv 2 end]
    set argv {}
    source [file join $pinned::here .. lib zavitest.tcl]
    set tmp [file join $::env(ZAVI_BUILD) tmp pinned]
    file mkdir $tmp
    tcltest::configure -tmpdir $tmp
    if {$names eq ""} {
        set names [dict keys $pinned::sets]
    }
    try {
        foreach name $names { pinned::record $name }
    } finally {
        file delete -force $tmp
    }
}
