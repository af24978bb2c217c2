# edges2svg.tcl -- draws a directed graph given as an edge list ("a b" per line) as an SVG
# picture laid out by the graphnode extension's quality layout (-quality 1): nodes as labelled
# boxes, edges as polylines through their route points and stubs.
#
# Usage: zavi edges2svg.tcl ?EDGES? ?SVG?
# EDGES defaults to standard input and SVG to standard output; both are UTF-8 whatever the
# locale.  The graphnode extension is found through zavi-packages.tcl beside the zavi binary,
# in the build tree or an installed one; a file name that starts with "|" or "~" names the
# file of that name in the current directory.  Lines that are empty or start with # are
# skipped; every other line names two nodes, separated by white space.  A line that does
# not, a node name that starts with "-", or one that holds a character that XML 1.0 cannot
# carry (NUL and the other control characters but tab, line feed and carriage return, a
# surrogate U+D800 to U+DFFF, U+FFFE, U+FFFF) is reported with its line number on standard
# error, and the program exits with status 1 without writing a drawing.

# zavi reads no library scripts at start-up, and those define expr's min and max.
foreach {fn cmp} {min < max >} {
    if {[info commands ::tcl::mathfunc::$fn] eq ""} {
        proc ::tcl::mathfunc::$fn {a args} [string map [list @CMP@ $cmp] {
            foreach b $args { if {$b @CMP@ $a} { set a $b } }
            return $a
        }]
    }
}

set bin [file dirname [file dirname [file normalize [info nameofexecutable]/___]]]
source [file join $bin zavi-packages.tcl]
Require Graphnode

# fail MESSAGE -- reports MESSAGE on standard error and ends the program with status 1.
proc fail {message} {
    puts stderr "edges2svg: $message"
    exit 1
}

source [file join [file dirname [file normalize [info script]]] edgelist.tcl]

# xml_unfit NAME -- why NAME cannot stand in an XML document, or "".
# Tcl 8.6 holds a character above U+FFFF as two surrogates, high then low, and decodes the
# UTF-8 form of a lone surrogate (ED A0 80 for U+D800) into that one surrogate; so a high
# surrogate not followed by a low one, and a low one that no high one precedes, are refused.
proc xml_unfit {name} {
    if {[regexp {[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])} \
             $name c]
        || [regexp {(?:^|[^\ud800-\udbff])([\udc00-\udfff])} $name -> c]} {
        return [format "node name holds U+%04X, which XML cannot carry" [scan $c %c]]
    }
    return ""
}

lassign $argv input output
if {$input eq "" || $input eq "-"} {
    set in stdin
    set source "standard input"
} elseif {[catch {open [edgelist::path $input] r} in]} {
    fail $in
} else {
    set source $input
}
if {[catch {edgelist::read $in $source xml_unfit} words]} {
    fail $words
}
if {$in ne "stdin"} { close $in }

# Grid to picture: named nodes stand at least 6 columns apart, rows 1 apart.
set colwidth 24.0
set rowheight 90.0
set boxheight 28.0
set margin 20.0

set nodes {}
set edges {}
proc node {name x y} { lappend ::nodes [list $name $x $y] }
proc edge {from to args} { lappend ::edges [list $from $to $args] }
graphnode -quality 1 -xscale $colwidth -yscale $rowheight -edgecmd edge -nodecmd node -- {*}$words

# The box of a node: as wide as its label, but narrower than the 4 columns that the layout
# keeps free of other nodes' segments around it.
proc boxwidth {name} {
    return [expr {min(4 * $::colwidth - 4, max(36, 7.5 * [string length $name] + 16))}]
}

proc xml {text} {
    return [string map {& &amp; < &lt; > &gt; \" &quot;} $text]
}

# Where the box of a node centred at x y meets the line to it from px py.
proc border {x y px py w} {
    set h [expr {$::boxheight / 2}]
    set dx [expr {$px - $x}]
    set dy [expr {$py - $y}]
    if {$dx == 0 && $dy == 0} { return [list $x $y] }
    # scale the direction so that it just touches the box
    set sx [expr {$dx == 0 ? 1e9 : ($w / 2) / abs($dx)}]
    set sy [expr {$dy == 0 ? 1e9 : $h / abs($dy)}]
    set s [expr {min($sx, $sy, 1.0)}]
    return [list [expr {$x + $dx * $s}] [expr {$y + $dy * $s}]]
}

set width {}
array set at {}
set minx 0; set maxx 0; set maxy 0
foreach n $nodes {
    lassign $n name x y
    set at($name) [list $x $y [boxwidth $name]]
    set minx [expr {min($minx, $x - [boxwidth $name] / 2)}]
    set maxx [expr {max($maxx, $x + [boxwidth $name] / 2)}]
    set maxy [expr {max($maxy, $y + $boxheight / 2)}]
}
foreach e $edges {
    foreach {x y} [lindex $e 2] {
        set minx [expr {min($minx, $x)}]
        set maxx [expr {max($maxx, $x)}]
    }
}
set ox [expr {$margin - $minx}]
set oy [expr {$margin + $boxheight / 2}]
set w [expr {$maxx - $minx + 2 * $margin}]
set h [expr {$maxy + $boxheight / 2 + 2 * $margin}]

set svg {}
lappend svg "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
lappend svg [format {<svg xmlns="http://www.w3.org/2000/svg" width="%.0f" height="%.0f" viewBox="0 0 %.0f %.0f" font-family="sans-serif" font-size="12">} $w $h $w $h]
lappend svg {<defs><marker id="arrow" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="7" markerHeight="7" orient="auto"><path d="M0,0 L10,5 L0,10 z" fill="#444"/></marker></defs>}
lappend svg {<rect width="100%" height="100%" fill="white"/>}

foreach e $edges {
    lassign $e from to points
    set pts {}
    foreach {x y} $points { lappend pts [list [expr {$x + $ox}] [expr {$y + $oy}]] }
    if {$from eq $to} {
        # a self-loop: a small arc on the right of the box
        lassign [lindex $pts 0] x y
        set r [expr {[lindex $at($from) 2] / 2}]
        lappend svg [format {<path d="M%.1f,%.1f c 30,-30 30,30 0,8" fill="none" stroke="#444" marker-end="url(#arrow)"/>} [expr {$x + $r}] [expr {$y - 4}]]
        continue
    }
    # start and end on the boxes' borders rather than at their centres
    lassign [lindex $pts 0] x0 y0
    lassign [lindex $pts 1] x1 y1
    lset pts 0 [border $x0 $y0 $x1 $y1 [lindex $at($from) 2]]
    lassign [lindex $pts end] xn yn
    lassign [lindex $pts end-1] xp yp
    lset pts end [border $xn $yn $xp $yp [lindex $at($to) 2]]
    set text {}
    foreach p $pts { lappend text [format %.1f,%.1f {*}$p] }
    lappend svg "<polyline points=\"[join $text { }]\" fill=\"none\" stroke=\"#444\" marker-end=\"url(#arrow)\"/>"
}

foreach n $nodes {
    lassign $n name x y
    set bw [lindex $at($name) 2]
    set x [expr {$x + $ox}]
    set y [expr {$y + $oy}]
    lappend svg [format {<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="5" fill="#eef3fb" stroke="#2b4c7e"/>} \
                     [expr {$x - $bw / 2}] [expr {$y - $boxheight / 2}] $bw $boxheight]
    lappend svg [format {<text x="%.1f" y="%.1f" text-anchor="middle" dominant-baseline="central">%s</text>} \
                     $x $y [xml $name]]
}
lappend svg "</svg>"

if {$output eq "" || $output eq "-"} {
    set out stdout
} elseif {[catch {open [edgelist::path $output] w} out]} {
    fail $out
}
fconfigure $out -encoding utf-8
puts $out [join $svg \n]
if {$out ne "stdout"} { close $out }
