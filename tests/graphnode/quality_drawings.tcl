# quality_drawings.tcl -- run by zavi: draws graphs with the quality layout (-quality 1) and
# prints every callback's words and the call's outcome, as transcripts.tcl does.  The graphs
# are small hand-made ones whose drawing a reader can check (the six-edge one that needs no
# crossing, a hub with edges back to it, a two-cycle beside a shortcut, a chain with a long
# edge past it), random cyclic and acyclic ones at several efforts, with greedy cycle
# breaking, scaled and shifted, and one of 700 nodes whose restarts run on worker threads.  The
# same words must give the same drawing in every run, on every machine and for every number of
# threads, so a difference here is a change of the layout, never noise.
#
# Usage: zavi quality_drawings.tcl LIBRARY GRAPHSFILE ?crc|lines?
# With "crc", one line per call instead: its name and the CRC-32 of its transcript; with
# "lines", a dict from each call's name to the list of its transcript's lines, in UTF-8.
# quality_drawings.crc pins the CRCs and quality_drawings.gz the lines; pinned.tcl checks a
# build with them and, after a change of the layout that is meant, records them anew:
#   tclsh8.6 tests/graphnode/pinned.tcl record build quality_drawings

lassign $argv library graphsfile mode
fconfigure stdout -encoding utf-8
_loadc $library Graphnode 1.0
source $graphsfile

proc E {args} { lappend ::lines [list E {*}$args]; return }
proc N {args} { lappend ::lines [list N {*}$args]; return }

set hub {{main ev} {ev pkg} {pkg m1} {pkg m2} {pkg m3} {pkg m4} {m1 ev} {m2 ev} {m3 ev}
         {m4 ev}}
set chain {{c0 c1} {c1 c2} {c2 c3} {c3 c4} {c0 c4} {c1 x} {x c4}}
set calls [list \
    six {} {{v0 v3} {v0 v4} {v1 v3} {v2 v3} {v2 v4} {v3 v4}} \
    hub {} $hub \
    two-cycle {} {{a b} {b a} {b c} {a c} {a b}} \
    chain {} $chain \
    chain-scaled {-xscale 3 -yscale 2 -xoffs 10 -yoffs 5} $chain \
    cyclic-e0 {-effort 0} [graphs::uniform 80 3] \
    cyclic-e4 {} [graphs::uniform 80 3] \
    cyclic-e10 {-effort 10} [graphs::uniform 80 3] \
    cyclic-greedy {-greedy 1} [graphs::uniform 80 3] \
    dag {} [graphs::randdag 120 7 3] \
    dag-700 {} [graphs::randdag 700 11]]

foreach {name options words} $calls {
    set ::lines {}
    set code [catch {
        graphnode -quality 1 {*}$options -edgecmd E -nodecmd N {*}$words
    } result]
    lappend ::lines [list end $code $result]
    set transcript [join $::lines \n]
    if {$mode eq "crc"} {
        puts "$name [zlib crc32 [encoding convertto utf-8 $transcript]]"
    } elseif {$mode eq "lines"} {
        puts [list $name $::lines]
    } else {
        puts $transcript
    }
}
