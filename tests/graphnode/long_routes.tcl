# long_routes.tcl -- run by zavi: lays out graphs whose connections share long merged routes
# and prints what the calling script sees of each call, as transcripts.tcl does: every edge
# callback's words, and at the end what the callbacks kept of their word lists, the call's
# completion code, result, error code and errorInfo.  The callbacks keep their lists, change
# them in place, hold the command through info frame, and one of them fails half-way, so
# that a build which builds each callback's words from the previous one's shows if a
# callback ever sees (or keeps) another callback's values.
#
# Usage: zavi long_routes.tcl LIBRARY GRAPHSFILE ?crc|lines?
# With "crc", one line per case instead: its name (as a list) and the CRC-32 of its
# transcript; with "lines", a dict from each case's name, as "crc" writes it, to the list of
# its transcript's lines, in UTF-8.  long_routes.crc pins the CRCs and long_routes.gz the
# lines; pinned.tcl checks a build with them and, after a change of what the scripts see
# that is meant, records them anew:
#   tclsh8.6 tests/graphnode/pinned.tcl record build long_routes

lassign $argv library graphsfile mode
fconfigure stdout -encoding utf-8
_loadc $library Graphnode 1.0
source $graphsfile

# hub N K HUBS -- a chain of N nodes and, from each of HUBS hubs standing before the chain's
# first node, a connection to every K-th chain node; the hubs' connections interleave.
proc hub {n k hubs} {
    set words [graphs::chain $n]
    for {set h 0} {$h < $hubs} {incr h} { lappend words "h$h n0" }
    for {set i $k} {$i < $n} {incr i $k} {
        for {set h 0} {$h < $hubs} {incr h} { lappend words "h$h n$i" }
    }
    return $words
}

# The callbacks.  Each appends its words to the transcript; the kind of the case decides what
# it does with its own list afterwards.
proc E {args} {
    lappend ::lines [list call $args]
    incr ::calls
    switch -- $::kind {
        keep { lappend ::kept $args }
        modify {
            # Changes its own list in place and keeps the changed copy; the next callback
            # must still get its own words.
            lset args end -1
            lset args 1 changed
            lappend args more
            lappend ::kept $args
        }
        frame {
            # The evaluated command itself, held until the next call.
            set ::held [dict get [info frame -1] cmd]
            lappend ::kept [llength $::held] [lindex $::held end]
        }
        fail {
            if {$::calls == $::fail_at} {
                error "stop at $::calls" {} [list STOP $::calls]
            }
        }
    }
    return $::calls
}
proc N {args} { lappend ::lines [list node $args] }

# name  generator  options  extra words (after the generator's)
set cases {
    fan-merge    {hub 600 37 1}     {-route 1 -merge 1} {}
    fan-twice    {hub 400 25 1}     {-route 1 -merge 1} {}
    hubs-merge   {hub 500 31 3}     {-route 1 -merge 1} {}
    fan-route    {hub 300 19 2}     {-route 1}          {}
    back-merge   {hub 500 29 1}     {-route 1 -merge 1} {{n499 h0} {n250 h0}}
}

foreach {name generator options extra} $cases {
    set words [{*}$generator]
    lappend words {*}$extra
    if {$name eq "fan-twice"} {
        # Every hub connection twice in a row: a route shared whole.
        set twice {}
        foreach w $words { lappend twice $w; if {[string match h* $w]} { lappend twice $w } }
        set words $twice
    }
    foreach kind {keep modify frame fail} {
        foreach prefix {E {E x}} {
            set ::kind $kind
            set ::lines {}
            set ::kept {}
            set ::calls 0
            set ::held {}
            set ::fail_at [expr {[llength [lsearch -all $words h*]] / 2}]
            set code [catch {
                graphnode {*}$options -xscale 2 -yoffs 0.5 -edgecmd $prefix -nodecmd N {*}$words
            } result opts]
            set ec [expr {$code ? [dict get $opts -errorcode] : ""}]
            set info [expr {$code ? [dict get $opts -errorinfo] : ""}]
            lappend ::lines [list kept $::kept] [list end $code $result $ec $info]
            set transcript [join $::lines \n]
            set case "$name $kind [list $prefix]"
            if {$mode eq "crc"} {
                puts "[list $case] [zlib crc32 [encoding convertto utf-8 $transcript]]"
            } elseif {$mode eq "lines"} {
                puts [list [list $case] $::lines]
            } else {
                puts "case $case\n$transcript"
            }
        }
    }
}
