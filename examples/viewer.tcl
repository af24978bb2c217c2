# viewer.tcl -- a Tk viewer for graphnode layouts: nodes as labelled boxes, connections as
# arrows through their route points, on a scrollable canvas.  It draws the quality layout
# (-quality 1), with a toggle back to the described layout and its -route and -merge.
#
# Usage: wish examples/viewer.tcl ?-lib FILE? ?-snapshot FILE.ps? ?EDGEFILE?
#
#   EDGEFILE   an edge list, "from to" on each line ("#" starts a comment line), read as
#              UTF-8; without it a small sample graph with a cycle is shown.  A line that does
#              not name two nodes, or names one that starts with "-", is reported with its
#              line number on standard error, and the viewer exits with status 1 without
#              drawing.  A file name that starts with "|" or "~", here and below, names the
#              file of that name in the current directory.
#   -lib       the graphnode library, loaded with plain "load"; without it the package
#              Graphnode is required, through this source tree's build/zavi-packages.tcl
#              when there is one, else through Tcl's package search (an installed tree:
#              auto_path, TCLLIBPATH)
#   -snapshot  draw once, write the whole drawing as PostScript to FILE.ps and exit

package require Tk 8.6

set here [file dirname [file normalize [info script]]]
set lib ""
set snapshot ""
set edgefile ""
for {set i 0} {$i < [llength $argv]} {incr i} {
    set word [lindex $argv $i]
    switch -- $word {
        -lib      { set lib [lindex $argv [incr i]] }
        -snapshot { set snapshot [lindex $argv [incr i]] }
        default   { set edgefile $word }
    }
}
source [file join $here edgelist.tcl]
if {$lib ne ""} {
    load [edgelist::path $lib] Graphnode
} else {
    set index [file join $here .. build zavi-packages.tcl]
    if {[file exists $index]} {
        source $index
    }
    package require Graphnode
}

# The graph: one connection word per edge.
proc read_edges {file} {
    if {$file eq ""} {
        return {{start parse} {parse check} {check plan} {plan run} {run report}
                {check report} {run parse} {start report} {plan check}
                {report done} {start log} {log done}}
    }
    if {[catch {open [edgelist::path $file]} f]} {
        puts stderr "viewer: $f"
        exit 1
    }
    try {
        return [edgelist::read $f $file]
    } on error {message} {
        puts stderr "viewer: $message"
        exit 1
    } finally {
        close $f
    }
}

# Grid to pixels: 14 pixels a column (named nodes stand 6 columns apart), 80 a row; the
# quality layout keeps 2 columns on either side of a node free of other nodes' segments, so
# there a column is 20 pixels, which a box's half width fits.
set xscale 14
set quality_xscale 20
set yscale 80
set margin 60
set boxw 38
set boxh 14
set quality 1
set route 1
set merge 0

# clip x0 y0 x1 y1 -- the point where the line from (x0,y0) to the centre of the box at
# (x1,y1) meets the box's border.
proc clip {x0 y0 x1 y1} {
    global boxw boxh
    set dx [expr {$x0 - $x1}]
    set dy [expr {$y0 - $y1}]
    if {$dx == 0 && $dy == 0} {
        return [list $x1 $y1]
    }
    set tx [expr {$dx == 0 ? 1e9 : $boxw / abs($dx)}]
    set ty [expr {$dy == 0 ? 1e9 : $boxh / abs($dy)}]
    set t [expr {min($tx, $ty, 1.0)}]
    return [list [expr {$x1 + $t * $dx}] [expr {$y1 + $t * $dy}]]
}

# The edge callback: from, to, then the points from the start node to the end node.
proc edge {from to args} {
    global canvas boxw boxh
    if {[llength $args] == 4 && [lrange $args 0 1] eq [lrange $args 2 3]} {
        # a self-loop: a small loop at the box's right side
        lassign $args x y
        set x [expr {$x + $boxw}]
        $canvas create line $x [expr {$y - 6}] [expr {$x + 22}] [expr {$y - 12}] \
            [expr {$x + 22}] [expr {$y + 12}] $x [expr {$y + 6}] \
            -smooth 1 -arrow last -fill gray30 -tags edge
        return
    }
    set points $args
    set n [llength $points]
    set points [lreplace $points 0 1 {*}[clip {*}[lrange $args 2 3] {*}[lrange $args 0 1]]]
    set points [lreplace $points end-1 end \
        {*}[clip {*}[lrange $args end-3 end-2] {*}[lrange $args end-1 end]]]
    $canvas create line {*}$points -arrow last -fill gray30 -width 1.2 -tags edge
    # the route points: where the edge crosses a row between its ends (not the quality
    # layout's stubs and ports, a quarter row off the rows)
    for {set i 2} {$i < $n - 2} {incr i 2} {
        lassign [lrange $args $i [expr {$i + 1}]] x y
        if {fmod($y - $::margin, $::yscale) != 0} {
            continue
        }
        $canvas create oval [expr {$x - 2.5}] [expr {$y - 2.5}] \
            [expr {$x + 2.5}] [expr {$y + 2.5}] -fill steelblue -outline "" -tags route
    }
}

# The node callback: name, x, y.
proc node {name x y} {
    global canvas boxw boxh
    $canvas create rectangle [expr {$x - $boxw}] [expr {$y - $boxh}] \
        [expr {$x + $boxw}] [expr {$y + $boxh}] -fill lightyellow -outline gray20 -tags node
    $canvas create text $x $y -text $name -font {Helvetica 10} -tags node
}

proc redraw {} {
    global canvas edges xscale quality_xscale yscale margin quality route merge
    $canvas delete all
    # -route and -merge do nothing in the quality layout
    foreach b {.bar.route .bar.merge} {
        $b state [expr {$quality ? "disabled" : "!disabled"}]
    }
    graphnode -edgecmd edge -nodecmd node -quality $quality -route $route -merge $merge \
        -xscale [expr {$quality ? $quality_xscale : $xscale}] -yscale $yscale \
        -xoffs $margin -yoffs $margin -- {*}$edges
    $canvas raise node
    lassign [$canvas bbox all] x0 y0 x1 y1
    if {$x1 ne ""} {
        set w [expr {$x1 + $margin}]
        set h [expr {$y1 + $margin}]
        $canvas configure -scrollregion [list 0 0 $w $h]
        # the window fits the drawing, up to a size that fits on a screen
        $canvas configure -width [expr {min($w, 1000)}] -height [expr {min($h, 700)}]
    }
}

set edges [read_edges $edgefile]
wm title . "graphnode viewer: [expr {$edgefile eq "" ? "sample" : [file tail $edgefile]}]"

ttk::frame .bar
ttk::checkbutton .bar.quality -text "quality layout" -variable quality -command redraw
ttk::checkbutton .bar.route -text "route points" -variable route -command redraw
ttk::checkbutton .bar.merge -text "merge" -variable merge -command redraw
ttk::label .bar.info -text "[llength $edges] connections"
pack .bar.quality .bar.route .bar.merge -side left -padx 4
pack .bar.info -side right -padx 4
set canvas [canvas .c -background white -xscrollcommand {.hs set} \
                -yscrollcommand {.vs set}]
ttk::scrollbar .hs -orient horizontal -command {.c xview}
ttk::scrollbar .vs -orient vertical -command {.c yview}
grid .bar -row 0 -column 0 -columnspan 2 -sticky ew
grid .c -row 1 -column 0 -sticky nsew
grid .vs -row 1 -column 1 -sticky ns
grid .hs -row 2 -column 0 -sticky ew
grid rowconfigure . 1 -weight 1
grid columnconfigure . 0 -weight 1

redraw

if {$snapshot ne ""} {
    update
    # PostScript of the scroll region, not of the window: the window shows at most 1000 by
    # 700 pixels of the drawing.
    set area {}
    if {[llength [set region [$canvas cget -scrollregion]]] == 4} {
        lassign $region x0 y0 x1 y1
        set area [list -x $x0 -y $y0 -width [expr {$x1 - $x0}] -height [expr {$y1 - $y0}]]
    }
    $canvas postscript -file [edgelist::path $snapshot] {*}$area
    exit 0
}
