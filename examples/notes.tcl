# notes.tcl -- sealed notes: keeps short texts sealed under a pass phrase in a file, one
# sealed text a line, and reads them back.
#
# Usage: zavi examples/notes.tcl FILE add TEXT     seal TEXT and append it to FILE
#        zavi examples/notes.tcl FILE list         unseal and print every note in FILE
#
# The pass phrase comes from the environment variable NOTES_PASSPHRASE, or else from the
# first line of standard input.  A sealed text is Base64 without line breaks, so a note may
# hold any characters, line breaks included, and the file stays plain ASCII.  FILE is a file
# name even when it starts with "|" or "~".
#
# The list numbers the notes by their lines in FILE.  The lines of a note after its first
# are indented to where its text starts, so that no line of a note reads as "note N:"; a
# line of FILE that holds nothing is reported as a blank line.

set rounds 12

proc usage {} {
    puts stderr "usage: zavi notes.tcl FILE add TEXT | zavi notes.tcl FILE list"
    exit 2
}

# path NAME -- NAME in a form that open takes for the file of that name: Tcl 8.6 reads a name
# that starts with "|" as a pipeline to run and one that starts with "~" as a user's home
# directory, so such a name gets "./" in front.
proc path {name} {
    if {[string index $name 0] in {| ~}} {
        return ./$name
    }
    return $name
}

# openfile NAME ACCESS -- a channel on the file NAME, or a message and exit status 1.
proc openfile {name access} {
    if {[catch {open [path $name] $access} f]} {
        puts stderr "notes: $f"
        exit 1
    }
    return $f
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
        set f [openfile $file a]
        puts $f $sealed
        close $f
        puts "sealed a note into $file"
    }
    list {
        if {$argc != 2} usage
        set phrase [passphrase]
        set f [openfile $file r]
        set lines [split [read $f] \n]
        close $f
        # the line break that ends the last line starts no line of its own
        if {[lindex $lines end] eq ""} {
            set lines [lrange $lines 0 end-1]
        }
        set failed 0
        set n 0
        foreach sealed $lines {
            incr n
            set sealed [string trim $sealed]
            if {$sealed eq ""} {
                puts stderr "note $n: blank line"
                set failed 1
            } elseif {[catch {Crypt undo $phrase $rounds $sealed} note]} {
                puts stderr "note $n: $note"
                set failed 1
            } else {
                set indent [string repeat " " [string length "note $n: "]]
                puts "note $n: [join [split $note \n] \n$indent]"
            }
        }
        exit $failed
    }
    default usage
}
