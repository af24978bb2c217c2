# greeting.tcl -- a script package for the demo, brought in with _loadt.
proc Greeting_Init {} {
    proc ::greet {who} { return "hello from $who, Tcl [info patchlevel]" }
}
