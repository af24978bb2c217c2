// quality_js.js -- the layout quality benchmark's node side: ELK's layered layout (elkjs) or
// dagre's of an edge list ("FROM TO" a line), written as the counter's drawing
// (bench/quality_count.cpp says what a drawing file holds; y grows downward in it).
//
// Usage: node bench/quality_js.js elk|dagre NPM-DIR EDGES DRAWING
// NPM-DIR holds node_modules/ with elkjs and dagre.  Both lay out top to bottom with boxes
// 100 x 50, 50 between neighbours in a layer and 50 between layers (the gaps of graphnode's
// grid in box sizes: half a box width between boxes, a box height between layers), and every
// other setting at its default: ELK's orthogonal edges with their bend points, dagre's
// polylines through its dummy nodes.  Each edge's polyline is the engine's own, from the
// point where it leaves its start node's box to where it meets its end node's.
'use strict';
const fs = require('fs');
const path = require('path');

const [engine, npm, edgesFile, out] = process.argv.slice(2);
const edges = fs.readFileSync(edgesFile, 'utf8').split('\n').filter((l) => l.trim())
    .map((l) => l.trim().split(/\s+/).slice(0, 2));
const names = [...new Set(edges.flat())];
const need = (m) => require(path.join(npm, 'node_modules', m));

function write(nodes, polylines) {
  const lines = ['box 100 50'];
  for (const [n, x, y] of nodes) lines.push(`node ${n} ${x.toFixed(6)} ${y.toFixed(6)}`);
  edges.forEach(([a, b], i) => {
    const points = polylines[i].map((p) => `${p.x.toFixed(6)} ${p.y.toFixed(6)}`);
    lines.push(`edge ${a} ${b} ${points.join(' ')}`);
  });
  fs.writeFileSync(out, lines.join('\n') + '\n');
}

async function elk() {
  const ELK = need('elkjs/lib/elk.bundled.js');
  const graph = {
    id: 'root',
    layoutOptions: {
      'elk.algorithm': 'layered',
      'elk.direction': 'DOWN',
      'elk.spacing.nodeNode': '50',
      'elk.layered.spacing.nodeNodeBetweenLayers': '50',
    },
    children: names.map((n) => ({id: n, width: 100, height: 50})),
    edges: edges.map(([a, b], i) => ({id: `e${i}`, sources: [a], targets: [b]})),
  };
  const laid = await new ELK().layout(graph);
  const nodes = laid.children.map((c) => [c.id, c.x + c.width / 2, c.y + c.height / 2]);
  const byId = new Map(laid.edges.map((e) => [e.id, e]));
  const polylines = edges.map((_, i) => {
    const s = byId.get(`e${i}`).sections[0];
    return [s.startPoint, ...(s.bendPoints || []), s.endPoint];
  });
  write(nodes, polylines);
}

function dagre() {
  const d = need('dagre');
  const g = new d.graphlib.Graph();
  g.setGraph({rankdir: 'TB', nodesep: 50, ranksep: 50});
  g.setDefaultEdgeLabel(() => ({}));
  for (const n of names) g.setNode(n, {width: 100, height: 50});
  for (const [a, b] of edges) g.setEdge(a, b);
  d.layout(g);
  const nodes = names.map((n) => [n, g.node(n).x, g.node(n).y]);
  write(nodes, edges.map(([a, b]) => g.edge(a, b).points));
}

(engine === 'elk' ? elk() : Promise.resolve(dagre())).catch((e) => {
  console.error(String(e && e.stack || e).slice(0, 400));
  process.exit(1);
});
