# soak.tcl -- a long run of mixed commands in one zavi process: sealing and unsealing of random
# texts, armor round trips, layouts of random graphs whose callbacks sometimes fail, and lines
# to the system logger.  Every result is checked, and the resident memory is sampled.
#
# Usage: zavi soak.tcl COMMANDS SEED GRAPHNODE-LIBRARY BEXIL-LIBRARY MESSAGE-FILE
# Output: "rss N KB" after every 1000 commands, "logged N" (the lines sent to the logger,
# each also written to MESSAGE-FILE as a Tcl list element, in order), then "ok".  A wrong
# result ends the run with status 1 and the reason on standard error.  Run it only under the
# private logger (tests/tools/with-logger), never against the machine's own.

lassign $argv commands seed graphnode_lib bexil_lib message_file
_loadc $graphnode_lib Graphnode 1.0
_loadc $bexil_lib Bexil 1.0
expr {srand($seed)}

# fail TEXT -- ends the run on a wrong result.
proc fail {text} {
    puts stderr "soak: command $::done: $text"
    exit 1
}

# rnd N -- a random integer from 0 to N - 1.
proc rnd {n} {
    return [expr {int(rand() * $n)}]
}

# random_text MAX ?FULL? -- a random string of up to MAX characters: ASCII, Latin-1, the rest
# of the Basic Multilingual Plane and, when FULL is 1, characters beyond it and NUL.
proc random_text {max {full 1}} {
    set n [rnd [expr {$max + 1}]]
    set s ""
    for {set i 0} {$i < $n} {incr i} {
        set kind [rnd 8]
        if {!$full && $kind in {2 3}} {
            set kind 4
        }
        switch $kind {
            0 { set c [expr {0x80 + [rnd 0x80]}] }
            1 { set c [expr {0x100 + [rnd 0xD700]}] }
            2 { set c [expr {0x10000 + [rnd 0x1000]}] }
            3 { set c 0 }
            default { set c [expr {0x20 + [rnd 0x5F]}] }
        }
        append s [format %c $c]
    }
    return $s
}

# rss -- the resident memory of this process in kB.
proc rss {} {
    set f [open /proc/self/status]
    set status [read $f]
    close $f
    regexp {VmRSS:\s+(\d+)} $status -> kb
    return $kb
}

# --- the mixed commands --------------------------------------------------------------------

proc seal_round_trip {} {
    set text [random_text 400]
    set pass [random_text 40]
    set rounds [rnd 21]
    set sealed [Crypt do $pass $rounds $text]
    set n [string bytelength $text]   ;# the bytes of the internal form that Crypt seals
    set bytes [expr {$n == 0 ? 48 : 48 + 8 * ($n / 8 + 1)}]
    if {[string length $sealed] != 4 * (($bytes + 2) / 3)} {
        fail "sealed text of [string length $sealed] characters for $n bytes"
    }
    if {[Crypt undo $pass $rounds $sealed] ne $text} {
        fail "unsealing did not give the text back"
    }
    incr ::done
    if {[catch {Crypt undo $pass [expr {($rounds + 1) % 21}] $sealed} m] != 1
        || $m ne "Key does not match."} {
        fail "a wrong round count gave: $m"
    }
    incr ::done
}

proc armor_round_trip {} {
    set text [string map [list \0 x] [random_text 300]]
    set armor [Crypt armor $text 0 x]
    if {[Crypt unarmor $armor 0 x] ne $text} {
        fail "unarmor of armor did not give the text back"
    }
    incr ::done 2
    if {[catch {Crypt unarmor "$armor\n" 0 x} m] != 1 || $m ne "dearmor failure"} {
        fail "a newline after armor text gave: $m"
    }
    incr ::done
}

# The callbacks of the layouts: they record, and one of them fails at a chosen call.
proc E {a b args} {
    if {[incr ::calls] == $::fail_at} { error "planned failure" }
    lappend ::edges [list $a $b]
    if {[llength $args] < 4 || [llength $args] % 2} { fail "edge $a $b with points $args" }
}
proc N {name x y} {
    if {[incr ::calls] == $::fail_at} { error "planned failure" }
    lappend ::nodes $name
}

proc layout {} {
    set n [expr {2 + [rnd 60]}]
    set m [expr {1 + [rnd 120]}]
    set words {}
    set names {}
    for {set i 0} {$i < $m} {incr i} {
        set a "n[rnd $n]"
        set b "n[rnd $n]"
        lappend words "$a $b"
        dict set names $a 1
        dict set names $b 1
    }
    set ::edges {}
    set ::nodes {}
    set ::calls 0
    set total [expr {$m + [dict size $names]}]
    set ::fail_at [expr {[rnd 5] == 0 ? 1 + [rnd $total] : 0}]
    set code [catch {graphnode -route [rnd 2] -merge [rnd 2] -xscale 10 -yscale 20 \
                         -edgecmd E -nodecmd N {*}$words} message]
    incr ::done
    if {$::fail_at} {
        if {$code != 1 || $message ne "planned failure" || $::calls != $::fail_at} {
            fail "a callback failing at call $::fail_at gave $code $message after $::calls"
        }
        return
    }
    if {$code != 0} {
        fail "layout failed: $message"
    }
    if {$::edges ne [lreverse [lmap w $words {list {*}$w}]]} {
        fail "edge callbacks do not match the connections"
    }
    if {[lsort $::nodes] ne [lsort [dict keys $names]]} {
        fail "node callbacks do not match the names"
    }
}

set levels {emerg alert crit err warning notice info debug}
set messages [open $message_file w]
fconfigure $messages -encoding utf-8
set logged 0

proc log_line {} {
    if {[rnd 50] == 0} {
        syslog open soak[rnd 10] [lindex {pid none cons ndelay} [rnd 4]]
        incr ::done
    } elseif {[rnd 200] == 0} {
        syslog close
        incr ::done
    }
    set level [lindex $::levels [rnd 8]]
    set text "[rnd 1000000] [random_text 60 0] 100% %s"
    syslog log [expr {[rnd 2] ? [string toupper $level] : $level}] $text
    puts $::messages [list [lsearch $::levels $level] $text]
    incr ::logged
    incr ::done
}

# --- the run -------------------------------------------------------------------------------

syslog open soak pid
set done 0
set next_sample 1000
while {$done < $commands} {
    switch [rnd 4] {
        0 { seal_round_trip }
        1 { if {[rnd 3]} { layout } else { armor_round_trip } }
        2 { layout }
        3 { log_line }
    }
    if {$done >= $next_sample} {
        puts "rss $done [rss]"
        flush stdout
        incr next_sample 1000
    }
}
close $messages
puts "logged $logged"
puts ok
