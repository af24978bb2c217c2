# crypt.tcl -- speed of the Crypt command, beside Tcl's own Base64 and the bare cipher.
#
# Usage: <build>/zavi bench/crypt.tcl ?build-dir?
# Runs by hand, not as a test.  Needs the crypt-bare program of the same build, which
# enciphers and deciphers 64 MiB with the cipher routines in a plain loop (the bound).
# Each figure is the best of three runs, in MiB of input per second.

set build [expr {$argc > 0 ? [lindex $argv 0] : [file dirname [info nameofexecutable]]}]
set bare [file join $build crypt-bare]
set MiB [expr {1 << 20}]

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

proc row {what mine theirs label} {
    puts [format "%-34s %8.1f MiB/s   %-28s %8.1f MiB/s   ratio %.2f" \
              $what $mine $label $theirs [expr {$mine / $theirs}]]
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
foreach line [split [string trim [exec $bare 12 20]] \n] {
    lassign $line - rounds - enc - dec
    set bare_enc($rounds) $enc
    set bare_dec($rounds) $dec
}
foreach rounds {12 20} {
    set sealed [Crypt do "bench pass phrase" $rounds $t64]
    set do [best {Crypt do "bench pass phrase" $rounds $t64} $n64]
    set undo [best {Crypt undo "bench pass phrase" $rounds $sealed} $n64]
    if {[Crypt undo "bench pass phrase" $rounds $sealed] ne $t64} {
        error "undo did not give back the text"
    }
    unset sealed
    row "Crypt do, $rounds rounds (64 MiB)" $do $bare_enc($rounds) "bare w_encode loop"
    row "Crypt undo, $rounds rounds (64 MiB)" $undo $bare_dec($rounds) "bare w_decode loop"
}

# Sealings of a 100-byte text per second.
set t100 [text 100]
set count 50000
set t0 [clock microseconds]
for {set i 0} {$i < $count} {incr i} {
    Crypt do "bench pass phrase" 12 $t100
}
set rate [expr {$count / (([clock microseconds] - $t0) / 1e6)}]
puts [format "%-34s %8.0f per second" "Crypt do, 100 bytes, 12 rounds" $rate]
