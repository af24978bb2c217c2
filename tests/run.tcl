# run.tcl -- runs one tcltest file and turns any failing case into a failing exit status.
#
# Usage: tclsh8.6 run.tcl path/to/file.test ?tcltest options?

package require tcltest 2.5
set file [file normalize [lindex $argv 0]]
if {![file isfile $file]} {
    puts stderr "no such test file: $file"
    exit 1
}
tcltest::configure -testdir [file dirname $file] -file [file tail $file] -singleproc 1 \
    {*}[lrange $argv 1 end]
exit [tcltest::runAllTests]
