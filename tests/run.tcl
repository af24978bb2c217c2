# run.tcl -- runs one tcltest file and turns any failing case into a failing exit status.
#
# Usage: tclsh8.6 run.tcl path/to/file.test ?tcltest options?

package require tcltest 2.5
set file [file normalize [lindex $argv 0]]
if {![file isfile $file]} {
    puts stderr "no such test file: $file"
    exit 1
}
# Temporary files go below the build directory, one folder per suite, never into the sources.
set build [expr {[info exists env(ZAVI_BUILD)] ? $env(ZAVI_BUILD) : [pwd]}]
set tmpdir [file join $build tmp [file rootname [file tail $file]]]
file mkdir $tmpdir
tcltest::configure -testdir [file dirname $file] -file [file tail $file] -singleproc 1 \
    -tmpdir $tmpdir {*}[lrange $argv 1 end]
exit [tcltest::runAllTests]
