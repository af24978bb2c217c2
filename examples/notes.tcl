# notes.tcl -- sealed notes: keeps short texts sealed under a pass phrase in a file, one
# sealed text a line, and reads them back.
#
# Usage: zavi examples/notes.tcl FILE add TEXT     seal TEXT and append it to FILE
#        zavi examples/notes.tcl FILE list         unseal and print every note in FILE
#
# The pass phrase comes from the environment variable NOTES_PASSPHRASE, or else from the
# first line of standard input.  A sealed text is Base64 without line breaks, so a note may
# hold any characters, line breaks included, and the file stays plain ASCII.

set rounds 12

proc usage {} {
    puts stderr "usage: zavi notes.tcl FILE add TEXT | zavi notes.tcl FILE list"
    exit 2
}

proc passphrase {} {
    if {[info exists ::env(NOTES_PASSPHRASE)]} {
        return $::env(NOTES_PASSPHRASE)
    }
    if {[gets stdin phrase] < 0} {
        puts stderr "notes: no pass phrase (set NOTES_PASSPHRASE or give it on standard input)"
        exit 2
    }
    return $phrase
}

lassign $argv file action text
switch -- $action {
    add {
        if {$argc != 3} usage
        set sealed [Crypt do [passphrase] $rounds $text]
        set f [open $file a]
        puts $f $sealed
        close $f
        puts "sealed a note into $file"
    }
    list {
        if {$argc != 2} usage
        set phrase [passphrase]
        set f [open $file]
        set lines [split [string trim [read $f]] \n]
        close $f
        set failed 0
        set n 0
        foreach sealed $lines {
            incr n
            if {[catch {Crypt undo $phrase $rounds $sealed} note]} {
                puts stderr "note $n: $note"
                set failed 1
            } else {
                puts "note $n: $note"
            }
        }
        exit $failed
    }
    default usage
}
