# graphs.tcl -- generators of graphnode connection words for the graphnode suites and the
# layout benchmarks.  Every generator is deterministic for a given seed.

namespace eval graphs {}

# graphs::chain N -- n0 -> n1 -> ... -> n(N-1).
proc graphs::chain {n} {
    set words {}
    for {set i 1} {$i < $n} {incr i} {
        lappend words "n[expr {$i - 1}] n$i"
    }
    return $words
}

# graphs::fan N -- one hub with an edge to each of N - 1 leaves.
proc graphs::fan {n} {
    set words {}
    for {set i 1} {$i < $n} {incr i} {
        lappend words "hub n$i"
    }
    return $words
}

# graphs::uniform N SEED ?DEGREE? -- edges between uniformly random nodes (cycles of every
# length).
proc graphs::uniform {n seed {degree 2}} {
    expr {srand($seed)}
    set words {}
    set m [expr {int($n * $degree)}]
    for {set k 0} {$k < $m} {incr k} {
        lappend words "n[expr {int(rand() * $n)}] n[expr {int(rand() * $n)}]"
    }
    return $words
}

# graphs::randdag N SEED ?DEGREE? -- about DEGREE edges per node between uniformly random
# pairs of nodes, each from the lower-numbered node to the higher one.
proc graphs::randdag {n seed {degree 2}} {
    expr {srand($seed)}
    set words {}
    set m [expr {int($n * $degree)}]
    for {set k 0} {$k < $m} {incr k} {
        set i [expr {int(rand() * $n)}]
        set j [expr {int(rand() * $n)}]
        if {$i == $j} { incr k -1; continue }
        if {$i > $j} { lassign [list $j $i] i j }
        lappend words "n$i n$j"
    }
    return $words
}

# graphs::distinct EDGES -- the words of EDGES ({from to} pairs of any names) without
# self-loops and repeated edges, their nodes renamed n0, n1, ... in the order first met.
# Result: {words nodes}, words a list of "from to" words and nodes how many there are.
proc graphs::distinct {edges} {
    set ids [dict create]
    set seen [dict create]
    set words {}
    foreach e $edges {
        lassign $e a b
        if {$a eq $b || [dict exists $seen $a $b]} continue
        dict set seen $a $b 1
        foreach n [list $a $b] {
            if {![dict exists $ids $n]} { dict set ids $n n[dict size $ids] }
        }
        lappend words "[dict get $ids $a] [dict get $ids $b]"
    }
    return [list $words [dict size $ids]]
}
