# demo.tcl -- a small zavi application: brings in a package of its own and uses the shell's
# commands.  Run it with "make demo" or "./build/zavi examples/demo.tcl ?SVG?": it draws the
# 30-node example into SVG, by default graph30.svg in the current directory.

set here [file dirname [file normalize [info script]]]
# The extensions are found through the index beside the zavi binary (build tree or install);
# normalizing a path below the binary's name resolves a symbolic link to the binary itself.
set bin [file dirname [file dirname [file normalize [info nameofexecutable]/___]]]
source [file join $bin zavi-packages.tcl]

# A script package: _loadt provides it, reads the file, then calls Greeting_Init.
_loadt [file join $here greeting.tcl] Greeting 1.0
Require Greeting 1.0
puts [greet "zavi"]

# graphnode: lay out a small graph, then draw the 30-node example as SVG where the user said,
# or in the current directory.
Require Graphnode
proc gn_node {name x y} { puts [format "  %-6s column %3.0f row %1.0f" $name $x $y] }
proc gn_edge {from to args} { puts "  $from -> $to: [expr {[llength $args] / 2}] points" }
graphnode -route 1 -nodecmd gn_node -edgecmd gn_edge {parse lex} {lex emit} {parse emit} {emit parse}
set svg [expr {[llength $argv] > 0 ? [lindex $argv 0] : "graph30.svg"}]
# The name goes to exec and then to edges2svg as a path that neither reads as anything but a
# file: exec takes a word that starts with "|", "<", ">", "2>" or a lone "&" for part of
# the pipeline, and edges2svg takes "-" for standard output.
set path [expr {[string index $svg 0] eq "/" ? $svg : "./$svg"}]
exec [info nameofexecutable] [file join $here edges2svg.tcl] [file join $here graph30.edges] \
    $path
puts "  drawing written to $svg"

# Seal a note under a pass phrase and open it again.
set note "The key is under the mat."
set sealed [Crypt do "correct horse" 12 $note]
puts "sealed: $sealed"
puts "opened: [Crypt undo {correct horse} 12 $sealed]"
if {[catch {Crypt undo "wrong horse" 12 $sealed} msg]} { puts "wrong pass phrase: $msg" }

# The system log: bexil's syslog command sends one line to the machine's logger, when it has
# one (/dev/log).
Require Bexil
if {[file exists /dev/log]} {
    syslog open zavi-demo pid
    syslog log info "demo: hello from zavi, 100% Tcl"
    syslog close
    puts "logged one line to the system log (zavi-demo, facility user, level info)"
} else {
    puts "no system logger here (/dev/log is missing): nothing logged"
}
