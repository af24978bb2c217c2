# transcripts.tcl -- run by zavi: lays out random graphs and prints everything that the calling
# script sees of each call: every callback's words and the text of its evaluation, then the
# call's completion code, result, error code and errorInfo.  The graphs are cyclic and
# acyclic, in one piece and in several, with self-loops and repeated connections; the calls
# route and merge or not, scale and shift, give the callbacks as literal words and as
# scripts, and make some callback fail with an error or another code.  Two builds whose
# transcripts are the same bytes give the scripts the same callbacks.
#
# Usage: zavi transcripts.tcl LIBRARY GRAPHSFILE COUNT ?crc|lines?
# With "crc", one line per graph instead: its number and the CRC-32 of its transcript; with
# "lines", a dict from each graph's number to the list of its transcript's lines, in UTF-8.
# transcripts.crc pins the CRCs of 300 graphs and transcripts.gz their lines; pinned.tcl
# checks a build with them and, after a change of what the scripts see that is meant,
# records them anew:
#   tclsh8.6 tests/graphnode/pinned.tcl record build transcripts

lassign $argv library graphsfile count mode
fconfigure stdout -encoding utf-8
_loadc $library Graphnode 1.0
source $graphsfile

# The callbacks record their words and the command text and kind of their evaluation, and
# fail at the call that ::fail_at names, with ::fail_code.
proc record {args} {
    set frame [info frame -2]
    lappend ::lines [list call $args [dict get $frame type] [dict get $frame cmd]]
    if {[incr ::calls] == $::fail_at} {
        if {$::fail_code == 1} {
            error "stop at $::calls" {} [list STOP $::calls]
        }
        return -code $::fail_code "code $::fail_code at $::calls"
    }
    return [llength $args]
}
proc E {args} { record {*}$args }
proc N {args} { record {*}$args }

# words_of I -- the connection words of graph I: one to three pieces of distinct names, each
# cyclic or acyclic.
proc words_of {i} {
    set words {}
    set pieces [expr {1 + $i % 3}]
    for {set p 0} {$p < $pieces} {incr p} {
        set n [expr {2 + int(rand() * 24)}]
        set seed [expr {1000 * $i + $p + 1}]
        set degree [expr {0.5 + rand() * 2}]
        if {($i + $p) % 2 == 0} {
            set part [graphs::uniform $n $seed $degree]
        } else {
            set part [graphs::randdag $n $seed $degree]
        }
        foreach w $part {
            lappend words [string map [list n p${p}n] $w]
        }
    }
    # Interleave the pieces' words, so that the passes take nodes from every piece.
    return [lsort -command [list apply {{a b} {
        expr {[string length $a] % 3 - [string length $b] % 3}
    }}] $words]
}

set prefixes {
    {E N}
    {{E x} {N {y z}}}
    {{\x45} {\x4e}}
    {{E [set ::k]} {N $::k}}
}
set ::k 7
set codes {1 2 3 4 5}

expr {srand(20)}
for {set i 0} {$i < $count} {incr i} {
    set ::lines {}
    set ::calls 0
    set words [words_of $i]
    lassign [lindex $prefixes [expr {$i % [llength $prefixes]}]] pe pn
    set options [list -route [expr {$i % 2}] -merge [expr {($i / 2) % 2}] -edgecmd $pe]
    if {$i % 7 != 6} {
        lappend options -nodecmd $pn
    }
    lappend options -xscale [expr {($i % 5) * 1.5}] -yscale [expr {$i % 3 + 1}] \
        -xoffs [expr {$i % 11 - 5}] -yoffs [expr {($i % 4) * -0.25}]
    # A third of the calls end at a failing callback.
    set ::fail_at [expr {$i % 3 == 2 ? 1 + int(rand() * 2 * [llength $words]) : 0}]
    set ::fail_code [lindex $codes [expr {$i % [llength $codes]}]]
    set code [catch {graphnode {*}$options {*}$words} result opts]
    set ec [expr {$code ? [dict get $opts -errorcode] : ""}]
    set info [expr {$code ? [dict get $opts -errorinfo] : ""}]
    lappend ::lines [list graph $i $options $words] [list end $code $result $ec $info]
    set transcript [join $::lines \n]
    if {$mode eq "crc"} {
        puts "$i [zlib crc32 [encoding convertto utf-8 $transcript]]"
    } elseif {$mode eq "lines"} {
        puts [list $i $::lines]
    } else {
        puts $transcript
    }
}
