# demo.tcl -- a small zavi application: brings in a package of its own and uses the shell's
# commands.  Run it with "make demo" or "./build/zavi examples/demo.tcl".

set here [file dirname [file normalize [info script]]]
set libdir [file dirname [info nameofexecutable]]

# A script package: _loadt provides it, reads the file, then calls Greeting_Init.
_loadt [file join $here greeting.tcl] Greeting 1.0
Require Greeting 1.0
puts [greet "zavi"]

# graphnode: lay out a small graph, then draw the 30-node example as SVG beside the shell.
_loadc [file join $libdir libgraphnode.so] Graphnode 1.0
proc gn_node {name x y} { puts [format "  %-6s column %3.0f row %1.0f" $name $x $y] }
proc gn_edge {from to args} { puts "  $from -> $to: [expr {[llength $args] / 2}] points" }
graphnode -route 1 -nodecmd gn_node -edgecmd gn_edge {parse lex} {lex emit} {parse emit} {emit parse}
set svg [file join $libdir graph30.svg]
exec [info nameofexecutable] [file join $here edges2svg.tcl] [file join $here graph30.edges] $svg
puts "  drawing written to $svg"

# Seal a note under a pass phrase and open it again.
set note "The key is under the mat."
set sealed [Crypt do "correct horse" 12 $note]
puts "sealed: $sealed"
puts "opened: [Crypt undo {correct horse} 12 $sealed]"
if {[catch {Crypt undo "wrong horse" 12 $sealed} msg]} { puts "wrong pass phrase: $msg" }

# The system log: bexil's syslog command (one line to the machine's logger).
_loadc [file join $libdir libbexil.so] Bexil 1.0
syslog open zavi-demo pid
syslog log info "demo: hello from zavi, 100% Tcl"
syslog close
puts "logged one line to the system log"
