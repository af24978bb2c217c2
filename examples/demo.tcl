# demo.tcl -- a small zavi application: brings in a package of its own and uses the shell's
# commands.  Run it with "make demo" or "./build/zavi examples/demo.tcl".

set here [file dirname [file normalize [info script]]]
set libdir [file dirname [info nameofexecutable]]

# A script package: _loadt provides it, reads the file, then calls Greeting_Init.
_loadt [file join $here greeting.tcl] Greeting 1.0
Require Greeting 1.0
puts [greet "zavi"]
