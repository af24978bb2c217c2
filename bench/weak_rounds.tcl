# weak_rounds.tcl -- how often a wrong pass phrase gets through at low round counts.
#
# Usage: zavi bench/weak_rounds.tcl ?TEXTS? ?ROUNDS...?
#
# For each round count and text length, seals TEXTS random texts (default 3000) under one
# random pass phrase and unseals each with another.  It counts three outcomes:
#   header  the sealed header passes its check under the wrong key.  Seen from a script as
#           "crypt: block boundary lost" for the same text with one byte added to its body,
#           since the body's length is only looked at after the header has passed;
#   undo    Crypt undo returns a text at all (the header passed and the last byte of the
#           deciphered body is a pad count from 1 to 8; otherwise "Key does not match.");
#   exact   the text that comes back is the very text that was sealed.

set texts [expr {$argc > 0 ? [lindex $argv 0] : 3000}]
set rounds_list [expr {$argc > 1 ? [lrange $argv 1 end] : {0 1 2 3 4 5 6 7 12}}]
set lengths {5 40 400}

expr {srand(20261218)}
proc random_text {n} {
    set s ""
    for {set i 0} {$i < $n} {incr i} {
        append s [format %c [expr {33 + int(rand() * 94)}]]
    }
    return $s
}

puts [format "%-7s %-7s %9s %9s %9s" rounds length header undo exact]
foreach rounds $rounds_list {
    foreach length $lengths {
        set header 0
        set undo 0
        set exact 0
        for {set i 0} {$i < $texts} {incr i} {
            set text [random_text $length]
            set right [random_text 16]
            set wrong [random_text 16]
            set sealed [Crypt do $right $rounds $text]
            # one byte more in the body: only a header that passes gets as far as its length
            set longer [binary encode base64 "[binary decode base64 $sealed]x"]
            catch {Crypt undo $wrong $rounds $longer} msg
            if {$msg eq "crypt: block boundary lost"} { incr header }
            if {![catch {Crypt undo $wrong $rounds $sealed} back]} {
                incr undo
                if {$back eq $text} { incr exact }
            }
        }
        puts [format "%-7d %-7d %8.2f%% %8.2f%% %8.2f%%" $rounds $length \
                  [expr {100.0 * $header / $texts}] [expr {100.0 * $undo / $texts}] \
                  [expr {100.0 * $exact / $texts}]]
    }
}
