# crypt.tcl -- speed of the Crypt command, beside Tcl's own Base64 and the bare cipher.
#
# Usage: <build>/zavi bench/crypt.tcl ?build-dir?
# Runs by hand, not as a test; the figures that count come from a Release build
# (cmake -DCMAKE_BUILD_TYPE=Release), whose type is printed first.  Needs the crypt-bare
# program of the same build, which runs the cipher routines over 64 MiB in plain loops (the
# serial loops of w_encode and w_decode are the bounds) and times the steps of unsealing one
# by one.  Each figure is the best of three runs, in MiB of input per second, with the
# time-stamp counter's cycles per byte beside it.

set build [expr {$argc > 0 ? [lindex $argv 0]
                : [file dirname [file dirname [file normalize [info nameofexecutable]/___]]]}]
set bare [file join $build crypt-bare]
set MiB [expr {1 << 20}]

set type unknown
if {![catch {open [file join $build CMakeCache.txt]} f]} {
    regexp -line {^CMAKE_BUILD_TYPE:STRING=(.*)$} [read $f] - type
    close $f
}
puts "build type: $type"

# best SCRIPT BYTES -- the best throughput of three runs of SCRIPT over BYTES bytes.
proc best {script bytes} {
    set least Inf
    for {set i 0} {$i < 3} {incr i} {
        set t0 [clock microseconds]
        uplevel 1 $script
        set took [expr {[clock microseconds] - $t0}]
        if {$took < $least} { set least $took }
    }
    return [expr {$bytes / $::MiB / ($least / 1e6)}]
}

# text SIZE -- SIZE bytes of printable text: one pseudo-random 4 KiB block over and over.
proc text {size} {
    set x 12345
    set block {}
    for {set i 0} {$i < 4096} {incr i} {
        set x [expr {($x * 1103515245 + 12345) & 0x7fffffff}]
        append block [format %c [expr {32 + ($x >> 16) % 95}]]
    }
    return [string range [string repeat $block [expr {$size / 4096 + 1}]] 0 $size-1]
}

# cpb RATE -- cycles of the time-stamp counter per byte at RATE MiB/s.
proc cpb {rate} {
    if {$::ghz <= 0} { return "  n/a" }
    return [format %5.1f [expr {$::ghz * 1e9 / ($rate * $::MiB)}]]
}

proc row {what mine theirs label} {
    puts [format "%-34s %7.1f MiB/s %s c/B   %-28s %7.1f MiB/s %s c/B   ratio %.2f" \
              $what $mine [cpb $mine] $label $theirs [cpb $theirs] [expr {$mine / $theirs}]]
}

# The bare cipher: the serial bounds, the run routines, every number of blocks at once.
set ghz 0
foreach line [split [string trim [exec $bare 12 20]] \n] {
    switch -- [lindex $line 0] {
        tsc    { set ghz [lindex $line 1] }
        bare   { lassign $line - r - bare_enc($r) - bare_dec($r) }
        run    { lassign $line - r - run_enc($r) }
        lanes - wide { lappend lanes([lindex $line 1]) [lindex $line 0] [lindex $line 2] [lindex $line 4] }
        chosen { set chosen [lindex $line 1] }
        step   { set step([lindex $line 1]) [lindex $line 2] }
    }
}
puts [format "time-stamp counter: %.3f GHz; blocks deciphered at once (K): %d" $ghz $chosen]
foreach r {12 20} {
    row "w_encode_run, $r rounds" $run_enc($r) $bare_enc($r) "bare w_encode loop"
    foreach {how k rate} $lanes($r) {
        row "w_decode_run, $how K=$k, $r rounds" $rate $bare_dec($r) "bare w_decode loop"
    }
}

# Armor and strict dearmor against the interpreter's own Base64, on the same 16 MiB.
set t16 [text [expr {16 * $MiB}]]
set n16 [string length $t16]
binary encode base64 $t16   ;# the byte-array form, made once
set a16 [Crypt armor $t16 0 x]
set armor [best {Crypt armor $t16 0 x} $n16]
set tcl_armor [best {binary encode base64 $t16} $n16]
set unarmor [best {Crypt unarmor $a16 0 x} $n16]
set tcl_unarmor [best {binary decode base64 -strict $a16} $n16]
if {[Crypt unarmor $a16 0 x] ne $t16} { error "unarmor did not give back the text" }
unset a16
row "Crypt armor (16 MiB)" $armor $tcl_armor "binary encode base64"
row "Crypt unarmor (16 MiB)" $unarmor $tcl_unarmor "binary decode base64 -strict"

# Sealing and unsealing 64 MiB end to end, against the bare cipher loop.
set t64 [text [expr {64 * $MiB}]]
set n64 [string length $t64]
foreach rounds {12 20} {
    set sealed [Crypt do "bench pass phrase" $rounds $t64]
    set do($rounds) [best {Crypt do "bench pass phrase" $rounds $t64} $n64]
    set undo($rounds) [best {Crypt undo "bench pass phrase" $rounds $sealed} $n64]
    if {[Crypt undo "bench pass phrase" $rounds $sealed] ne $t64} {
        error "undo did not give back the text"
    }
    unset sealed
    row "Crypt do, $rounds rounds (64 MiB)" $do($rounds) $bare_enc($rounds) "bare w_encode loop"
    row "Crypt undo, $rounds rounds (64 MiB)" $undo($rounds) $bare_dec($rounds) "bare w_decode loop"
}

# A 64 MiB text with a character beyond the Basic Multilingual Plane in every 64 bytes: sealing
# writes each as real UTF-8 (a copy of the text), and unsealing's result goes through the
# utf-8 decoder, against the plain text of the same size.
set grin [encoding convertfrom utf-8 [binary decode hex f09f9880]]
set block [string range [text 4096] 0 57]$grin
set tbig [string range [string repeat $block [expr {64 * $MiB / [string bytelength $block] + 1}]] \
              0 [expr {64 * $MiB / [string bytelength $block] * [string length $block] - 1}]]
set nbig [string bytelength $tbig]
set sealed [Crypt do "bench pass phrase" 12 $tbig]
set do_big [best {Crypt do "bench pass phrase" 12 $tbig} $nbig]
set undo_big [best {Crypt undo "bench pass phrase" 12 $sealed} $nbig]
if {[Crypt undo "bench pass phrase" 12 $sealed] ne $tbig} { error "undo did not give back the text" }
unset sealed
row "Crypt do, 12 rounds, non-BMP" $do_big $do(12) "the same on BMP-only text"
row "Crypt undo, 12 rounds, non-BMP" $undo_big $undo(12) "the same on BMP-only text"
set abig [best {Crypt armor $tbig 0 x} $nbig]
set tcl_abig [best {binary encode base64 [encoding convertto utf-8 $tbig]} $nbig]
row "Crypt armor, non-BMP (64 MiB)" $abig $tcl_abig "binary encode base64 of utf-8"
unset tbig

# Where the time of unsealing 64 MiB at 12 rounds goes, from the steps timed one by one.
set total [expr {$n64 / $MiB / $undo(12)}]
set line "Crypt undo, 12 rounds, shares of [format %.1f [expr {$total * 1e3}]] ms:"
set rest $total
foreach s {dearmor decipher check faults} {
    append line [format " %s %.0f%%" $s [expr {100 * $step($s) / $total}]]
    set rest [expr {$rest - $step($s)}]
}
puts "$line, other (copy into the result, key set-up, Tcl) [format %.0f%% [expr {100 * $rest / $total}]]"

# Sealings of a 100-byte text per second.
set t100 [text 100]
set count 50000
set t0 [clock microseconds]
for {set i 0} {$i < $count} {incr i} {
    Crypt do "bench pass phrase" 12 $t100
}
set rate [expr {$count / (([clock microseconds] - $t0) / 1e6)}]
puts [format "%-34s %8.0f per second" "Crypt do, 100 bytes, 12 rounds" $rate]
