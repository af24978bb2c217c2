# edgelist.tcl -- reads the edge lists of the examples: "from to" on each line, "#" starts a
# comment line.  Sourced by edges2svg.tcl and viewer.tcl, which also take the file names
# their user gives them through edgelist::path.
#
# The file is read as UTF-8 whatever the locale, all at once as bytes and then decoded:
# Tcl 8.6.13's channels mis-decode a 4-byte UTF-8 character (an emoji) that falls across
# the edge of their 4096-byte buffer.

namespace eval edgelist {}

# edgelist::path NAME -- NAME in a form that open, load and Tk's -file take for the file of
# that name.  Tcl 8.6 reads a name that starts with "|" as a pipeline to run (open) and one
# that starts with "~" as a user's home directory; such a name, never an absolute path, gets
# "./" in front.
proc edgelist::path {name} {
    if {[string index $name 0] in {| ~}} {
        return ./$name
    }
    return $name
}

# edgelist::read CHANNEL SOURCE ?CHECK? -- the connection words of the edge list on CHANNEL,
# one "from to" word per line that names an edge, ready to follow "graphnode ... --".
# SOURCE names the channel in messages.  CHECK, a command prefix, is called with each name
# and returns a reason to refuse it, or "".
# Result: the words; an error "SOURCE:LINE: reason" for the first line that does not hold
# exactly two names, or holds one that starts with "-" (it would read as an option to a
# call that lacked the "--") or that CHECK refuses.
proc edgelist::read {channel source {check {}}} {
    fconfigure $channel -translation binary
    set text [encoding convertfrom utf-8 [::read $channel]]
    set words {}
    set number 0
    foreach line [split $text \n] {
        incr number
        set line [string trim $line]
        if {$line eq "" || [string index $line 0] eq "#"} continue
        # graphnode splits a connection at white space, so do the same here.
        set names [regexp -all -inline {\S+} $line]
        if {[llength $names] != 2} {
            return -code error "$source:$number: expected two node names, got \"$line\""
        }
        foreach name $names {
            if {[string index $name 0] eq "-"} {
                return -code error "$source:$number: node name \"$name\" starts with \"-\",\
                    which is refused: it would read as an option"
            }
            if {$check ne "" && [set why [{*}$check $name]] ne ""} {
                return -code error "$source:$number: $why"
            }
        }
        lappend words [join $names " "]
    }
    return $words
}
