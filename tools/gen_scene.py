#!/usr/bin/env python3
"""Writes the scene content under assets/scene/: the world, the values, the course
sections, the pickups and every panel. Run from the repo root: python3 tools/gen_scene.py
The written JSON is what the game loads; edit this script, rerun it, commit both."""

import json
import math
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "scene")
HALF = 3.01  # shaft half-width

# ---------------------------------------------------------------- palette
SKY = ["#8FD3F4", "#8FD3F4", "#7EC4EE", "#6FB2E6", "#7AA6DA", "#8C9BD0", "#A294C6",
       "#B88EB8", "#C98AA4", "#D08C8C", "#C7837A", "#A8707A", "#84617C", "#5E5478"]
OBST_FILL, OBST_EDGE = "#F2995C", "#B25E2B"
MOVE_FILL, MOVE_EDGE = "#F6C25B", "#B5832A"
STORM_FILL, STORM_EDGE = "#8A6F86", "#4A3A4C"
BUILD_FILL, BUILD_EDGE = "#7ED9A0", "#3E9463"
PANEL = "#141B2BE0"
DIM = "#070A12B3"
TEXT = "#F4F6FB"
PRIMARY, SECONDARY, DANGER, DISABLED = "#3FA7F5", "#56627A", "#E2574C", "#4A4F5C"


def r2(v):
    return round(v, 4)


# ---------------------------------------------------------------- generic nodes
def node(name, pos=None, comps=None, children=None, bind=None, active=True, scale=None, rot=None):
    n = {"name": name}
    if pos is not None:
        n["pos"] = [r2(p) for p in pos]
    if rot:
        n["rot"] = r2(rot)
    if scale is not None:
        n["scale"] = [r2(s) for s in scale]
    if not active:
        n["active"] = False
    if bind:
        n["bind"] = bind
    if comps:
        n["components"] = comps
    if children:
        n["children"] = children
    return n


def picture(shape, size=None, color="#FFFFFF", layer=None, **kw):
    c = {"type": "picture", "shape": shape, "color": color}
    if size is not None:
        c["size"] = [r2(s) for s in size]
    if layer is not None:
        c["layer"] = layer
    for k, v in kw.items():
        c[k] = v
    return c


def collider(shape, trigger=False, tag=None, **kw):
    c = {"type": "collider", "shape": shape}
    if trigger:
        c["trigger"] = True
    if tag:
        c["tag"] = tag
    for k, v in kw.items():
        c[k] = [r2(x) for x in v] if isinstance(v, (list, tuple)) and v and not isinstance(v[0], list) else v
    return c


def clip(name, length, tracks):
    return {"name": name, "length": length,
            "tracks": [{"property": p, "keys": [[r2(t), r2(v)] for t, v in keys]} for p, keys in tracks]}


def animation(clips, autoplay=None):
    c = {"type": "animation", "clips": clips}
    if autoplay:
        c["autoplay"] = autoplay
    return c


def write(fname, doc):
    doc = dict({"version": 1}, **doc)
    with open(os.path.join(OUT, fname), "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
        f.write("\n")


# ---------------------------------------------------------------- obstacles
class Section:
    """Builds one course section: obstacles as children of the section node."""

    def __init__(self, sid, storm=False):
        self.sid = sid
        self.kids = []
        self.fill, self.edge = (STORM_FILL, STORM_EDGE) if storm else (OBST_FILL, OBST_EDGE)

    def _solid(self, name, pos, rot, col, edge_pic, face_pic, comps=()):
        face = node("face", comps=[face_pic])
        self.kids.append(node(name, pos=pos, rot=rot, comps=[col, edge_pic] + list(comps), children=[face]))

    def box(self, cx, cy, w, h, rot=0, fill=None, edge=None, comps=(), name=None):
        fill, edge = fill or self.fill, edge or self.edge
        rad = min(0.12, min(w, h) * 0.3)
        inset = min(0.06, min(w, h) * 0.2)
        self._solid(name or "block%d" % len(self.kids), (cx, cy), rot,
                    collider("box", tag="Obstacle", size=[w, h]),
                    picture("roundrect", [w, h], edge, layer=2, radius=r2(rad)),
                    picture("roundrect", [w - 2 * inset, h - 2 * inset], fill, layer=3, radius=r2(max(rad - inset, 0.02))),
                    comps)

    def span(self, x0, x1, cy, h=0.4):
        """A horizontal bar from x0 to x1 (clamped to the walls)."""
        x0, x1 = max(x0, -HALF), min(x1, HALF)
        self.box((x0 + x1) / 2, cy, x1 - x0, h)

    def gap(self, centre, width, cy, h=0.4):
        """A full-width bar with one opening."""
        self.span(-HALF, centre - width / 2, cy, h)
        self.span(centre + width / 2, HALF, cy, h)

    def circle(self, cx, cy, r):
        self._solid("ball%d" % len(self.kids), (cx, cy), 0,
                    collider("circle", tag="Obstacle", radius=r2(r)),
                    picture("circle", [2 * r, 2 * r], self.edge, layer=2),
                    picture("circle", [2 * r - 0.12, 2 * r - 0.12], self.fill, layer=3))

    def tri(self, cx, cy, pts):
        cxm = sum(p[0] for p in pts) / len(pts)
        cym = sum(p[1] for p in pts) / len(pts)
        inner = [[r2(cxm + (x - cxm) * 0.85), r2(cym + (y - cym) * 0.85)] for x, y in pts]
        pts = [[r2(x), r2(y)] for x, y in pts]
        self._solid("wedge%d" % len(self.kids), (cx, cy), 0,
                    collider("polygon", tag="Obstacle", points=pts),
                    picture("polygon", None, self.edge, layer=2, points=pts),
                    picture("polygon", None, self.fill, layer=3, points=inner))

    def slider(self, start_x, cy, w, h, is_left):
        """A sliding block: sweeps 3 units right of start_x (is_left) or left of it."""
        lo, hi = (start_x, start_x + 3) if is_left else (start_x - 3, start_x)
        assert lo - w / 2 >= -HALF - 1e-6 and hi + w / 2 <= HALF + 1e-6, (self.sid, start_x, w)
        self.box(start_x, cy, w, h, fill=MOVE_FILL, edge=MOVE_EDGE, name="slider%d" % len(self.kids),
                 comps=[{"type": "MovingBlockScr", "isLeft": is_left, "movingRight": is_left}])

    def wind(self, side, cy, h=5.0, w=2.0):
        """A wind zone at one wall blowing towards the other: a right-wall zone is a
        "LeftWind" (pushes left); its visual sits on the right (isLeft false)."""
        cx = (-HALF + w / 2) if side == "left" else (HALF - w / 2)
        tag = "RightWind" if side == "left" else "LeftWind"
        stripes = []
        for i in range(5):
            y = -h / 2 + 0.6 + i * (h - 1.2) / 4
            ln = w * (0.55 + 0.3 * ((i * 37) % 3) / 2)
            stripes.append(node("stripe%d" % i, pos=(0, y), comps=[
                picture("capsule", [ln, 0.12], "#FFFFFF40", layer=1)]))
        visual = node("windVisual", comps=[{"type": "WindAnimScr", "isLeft": side == "left"}], children=stripes)
        self.kids.append(node("wind%s" % side.capitalize(), pos=(cx, cy), comps=[
            collider("box", trigger=True, tag=tag, size=[w, h]),
            picture("rect", [w, h], "#FFFFFF14", layer=0)], children=[visual]))

    def done(self):
        return node("section%s" % self.sid, children=self.kids)


# ---------------------------------------------------------------- section layouts
def ordinary_sections():
    s = {}

    def new(i):
        sec = Section(i)
        s[str(i)] = sec
        return sec

    # 1..9: easy (campaign levels 1 and 2 draw only these).
    a = new(1); a.gap(0, 2.6, 0)
    a = new(2); a.gap(-1.6, 2.4, -2); a.gap(1.6, 2.4, 3)
    a = new(3); a.span(-HALF, -0.6, -1.5); a.span(0.6, HALF, 2.5)
    a = new(4); a.circle(0, 0, 0.9); a.circle(-2.4, 3.5, 0.5); a.circle(2.4, -3.5, 0.5)
    a = new(5); a.box(-1.6, -2.5, 0.6, 2.4); a.box(1.6, 2.5, 0.6, 2.4)
    a = new(6); a.gap(1.4, 2.4, -3); a.box(-1.2, 1.5, 2.2, 0.4, rot=20)
    a = new(7); a.circle(-1.8, -1, 0.7); a.circle(1.8, -1, 0.7); a.circle(0, 3.2, 0.6)
    a = new(8); a.tri(-HALF, 0, [[0, -1.6], [2.4, 0], [0, 1.6]]); a.tri(HALF, 3.5, [[0, -1.2], [0, 1.2], [-1.8, 0]])
    a = new(9); a.span(-1.4, 1.4, 0); a.box(-2.6, -3.5, 0.8, 0.4); a.box(2.6, 3.5, 0.8, 0.4)

    # 10: first section with sliding blocks (first entry of movingObstaclesIds).
    a = new(10); a.slider(-2.3, -2.0, 1.4, 0.5, True); a.slider(2.3, 2.5, 1.4, 0.5, False)
    a = new(11); a.gap(-1.8, 1.9, -2.5); a.gap(1.8, 1.9, 2.5)
    a = new(12); a.box(-2.0, -3.0, 0.5, 2.0); a.box(0, 0, 0.5, 2.0); a.box(2.0, 3.0, 0.5, 2.0)
    a = new(13); a.box(0, 0, 3.2, 0.35, rot=30); a.circle(-2.3, 4.0, 0.45); a.circle(2.3, -4.0, 0.45)
    a = new(14); a.wind("right", 0.5); a.span(-HALF, -1.0, 0.5, 0.5)
    a = new(15); a.circle(0, -3.0, 1.0); a.circle(-2.4, 1.0, 0.6); a.circle(2.4, 1.0, 0.6); a.circle(0, 4.3, 0.5)
    a = new(16); a.gap(0, 1.8, -3.5); a.box(-1.9, 0.5, 1.0, 1.0); a.box(1.9, 0.5, 1.0, 1.0); a.gap(0, 2.0, 4.0)
    a = new(17); a.slider(-2.5, -3.0, 1.0, 0.5, True); a.slider(2.5, 0.5, 1.0, 0.5, False); a.slider(-2.5, 4.0, 1.0, 0.5, True)
    a = new(18); a.tri(-HALF, -2.5, [[0, -1.3], [2.9, 0.4], [0, 1.3]]); a.tri(HALF, 2.0, [[0, -1.3], [0, 1.3], [-2.9, -0.4]])
    a = new(19); a.wind("left", -1.0, 5.0); a.span(1.2, HALF, -1.0, 0.5); a.circle(-1.0, 4.2, 0.45)
    a = new(20); a.box(-1.2, -1.0, 2.6, 0.35, rot=-25); a.box(1.2, 3.0, 2.6, 0.35, rot=25)
    a = new(21); a.gap(-2.0, 1.8, -3.0); a.gap(0.6, 1.8, 0.5); a.gap(-1.4, 1.8, 4.0)
    a = new(22); a.box(0, -2.5, 0.6, 3.0); a.circle(-2.2, 2.0, 0.5); a.circle(2.2, 2.0, 0.5); a.box(0, 4.8, 1.2, 0.4)
    a = new(23); a.slider(-2.2, -1.5, 1.6, 0.5, True); a.slider(2.2, 2.5, 1.6, 0.5, False)
    # 24: the build section (see build_section()).
    a = new(25); a.circle(-1.2, -3.2, 0.55); a.circle(1.2, -1.0, 0.55); a.circle(-1.2, 1.2, 0.55); a.circle(1.2, 3.4, 0.55)
    a = new(26); a.slider(-2.5, -2.5, 1.0, 0.4, True); a.slider(2.5, -2.5, 1.0, 0.4, False); a.gap(0, 2.2, 3.0)
    a = new(27); a.wind("right", -2.0, 4.5); a.wind("left", 3.2, 4.0); a.circle(0, 0.6, 0.6)
    a = new(28); a.tri(0, -3.0, [[-1.6, 0], [1.6, 0], [0, 1.4]]); a.span(-HALF, -1.9, 1.2); a.span(1.9, HALF, 1.2); a.tri(0, 3.2, [[-1.2, 0], [0, -1.0], [1.2, 0]])
    a = new(29); a.box(-1.5, -2.5, 2.8, 0.35, rot=15); a.box(1.5, 0.8, 2.8, 0.35, rot=-15); a.box(-1.5, 4.1, 2.8, 0.35, rot=15)
    a = new(30); a.gap(2.0, 1.7, -2.0, 0.6); a.gap(-2.0, 1.7, 3.0, 0.6)
    a = new(31); a.slider(-2.1, -2.0, 1.8, 0.45, True); a.circle(0, 2.6, 0.7)
    a = new(32); a.box(-2.3, -3.0, 1.4, 1.4); a.box(0.4, -0.5, 1.2, 1.2, rot=45); a.box(2.3, 3.0, 1.4, 1.4); a.box(-1.2, 4.2, 1.0, 0.4)
    a = new(33); a.wind("right", 0, 5.5); a.box(-2.0, -2.0, 0.5, 2.4); a.box(-2.0, 3.0, 0.5, 1.6)
    a = new(34); a.circle(-1.9, -2.5, 0.75); a.circle(1.9, -2.5, 0.75); a.box(0, 1.2, 1.6, 0.5); a.circle(-2.2, 4.0, 0.6); a.circle(2.2, 4.0, 0.6)
    a = new(35); a.gap(0, 1.9, -4.2); a.box(-1.0, -0.5, 0.45, 2.6, rot=20); a.box(1.0, -0.5, 0.45, 2.6, rot=-20); a.gap(0, 2.0, 4.0)
    return s


MOVING_IDS = [10, 17, 23, 26, 31]


def build_section():
    """Section 24: four movable 1x1 blocks on whole-number cells (x -3..3, y 0..2)."""
    kids = []
    for i, (x, y) in enumerate([(-2, 0), (2, 0), (-1, 2), (2, 2)]):
        kids.append(node("cell%d" % i, pos=(x, y), comps=[
            collider("box", tag="Obstacle", size=[1, 1]),
            picture("roundrect", [0.98, 0.98], BUILD_EDGE, layer=2, radius=0.14),
        ], children=[node("face", comps=[picture("roundrect", [0.86, 0.86], BUILD_FILL, layer=3, radius=0.1)])]))
    return node("section24", children=kids)


def storm_sections():
    s = {}

    def new(i):
        sec = Section(i, storm=True)
        s[str(i)] = sec
        return sec

    a = new(100); a.gap(-1.2, 2.2, -2.5); a.gap(1.2, 2.2, 2.5)
    a = new(101); a.circle(-1.5, -2.0, 0.7); a.circle(1.5, 1.0, 0.7); a.circle(-1.0, 4.3, 0.5)
    a = new(102); a.box(-1.3, -1.5, 2.8, 0.35, rot=18); a.box(1.3, 2.8, 2.8, 0.35, rot=-18)
    a = new(103); a.box(-2.0, -2.5, 0.5, 2.2); a.box(0.6, 0.5, 0.5, 2.2); a.box(-1.4, 4.2, 0.5, 1.2)
    a = new(104); a.tri(-HALF, -1.5, [[0, -1.3], [2.5, 0], [0, 1.3]]); a.tri(HALF, 2.5, [[0, -1.3], [0, 1.3], [-2.5, 0]])
    a = new(105); a.gap(0, 2.0, -3.0, 0.5); a.circle(-2.3, 1.4, 0.55); a.circle(2.3, 1.4, 0.55); a.box(0, 4.0, 1.4, 0.4)
    return s


def sections_docs():
    ords = ordinary_sections()
    ords["24"] = None
    docs = {}
    for lo, hi in [(1, 12), (13, 24), (25, 35)]:
        t = {}
        for i in range(lo, hi + 1):
            t[str(i)] = build_section() if i == 24 else ords[str(i)].done()
        docs["sections_%02d_%02d.json" % (lo, hi)] = {"templates": t}
    docs["storm_sections.json"] = {"templates": {k: v.done() for k, v in storm_sections().items()}}
    return docs


# ---------------------------------------------------------------- world
def world_doc():
    cam_children = []
    clouds = [node("cloud%d" % i, pos=(-4.5 + i * 1.8, 6.6 + (i % 2) * 0.5),
                   comps=[picture("ellipse", [2.8, 1.4], "#2B2F3ACC", layer=20)]) for i in range(6)]
    rain = [node("streak%d" % i, pos=((i * 1.37) % 9 - 4.5, (i * 2.71) % 14 - 7), rot=-15,
                 comps=[picture("rect", [0.04, 0.7], "#AFC8E880", layer=19)]) for i in range(24)]
    flash = node("lightning", comps=[
        picture("rect", [20, 30], "#FFFFFF00", layer=21),
        animation([clip("flash", 6.0, [("alpha", [[0, 0], [4.8, 0], [4.9, 0.55], [5.0, 0.05], [5.1, 0.4], [5.4, 0], [6.0, 0]])])], "flash")])
    storm3 = node("stormVisual3", active=False, bind="stormVisual3", pos=(0, 0, 10), children=clouds + rain + [flash])
    arc = [node("band%d" % i, comps=[picture("line", None, c, layer=18, thickness=0.16, points=[
        [r2((5.5 - i * 0.17) * math.cos(math.radians(a))), r2((5.5 - i * 0.17) * math.sin(math.radians(a)) - 1.5)]
        for a in range(20, 161, 10)])]) for i, c in enumerate(["#FF6B6B66", "#FFB86B66", "#FFF06B66", "#7BE38A66", "#6BB8FF66", "#A98BFF66"])]
    drizzle = [node("drop%d" % i, pos=((i * 1.91) % 9 - 4.5, (i * 3.3) % 14 - 7), rot=-8,
                    comps=[picture("rect", [0.03, 0.35], "#C8DCF060", layer=19)]) for i in range(10)]
    storm4 = node("stormVisual4", active=False, bind="stormVisual4", pos=(0, 0, 10), children=arc + drizzle)
    cam = node("Camera", pos=(0, 0, -10), bind="camTransform",
               comps=[{"type": "camera", "orthoSize": 5, "background": SKY[1]}], children=[storm3, storm4])

    balloon = node("Balloon", pos=(0, -2), bind="balloonTransform", comps=[
        {"type": "rigidbody"},
        collider("capsule", size=[0.7, 0.95]),
        picture("ellipse", [0.76, 0.98], "#FFFFFF", layer=10),
        {"type": "BalloonScr"},
    ], children=[
        node("highlight", pos=(-0.15, 0.2), rot=25, comps=[picture("ellipse", [0.16, 0.3], "#FFFFFFB0", layer=11)]),
        node("knot", pos=(0, -0.5), comps=[picture("polygon", None, "#D9D9D9", layer=11,
                                                    points=[[-0.07, -0.06], [0.07, -0.06], [0, 0.04]])]),
        node("stringAnchor", pos=(0, -0.55)),
    ])
    string = node("BalloonString", pos=(0, -3.05), bind="balloonExtraTransform",
                  comps=[picture("line", None, "#FFFFFF", layer=9, thickness=0.03,
                                 points=[[0, 0.5], [0.04, 0.3], [-0.03, 0.1], [0, -0.1]])])
    wall_w = 3.0
    walls = node("Walls", pos=(0, 0), bind="wallsTransform", children=[
        node("wallLeft", pos=(-(HALF + wall_w / 2), 0), comps=[picture("rect", [wall_w, 40], "#2E3A4F", layer=30)],
             children=[node("edge", pos=(wall_w / 2 - 0.04, 0), comps=[picture("rect", [0.08, 40], "#4C5D7A", layer=31)])]),
        node("wallRight", pos=(HALF + wall_w / 2, 0), comps=[picture("rect", [wall_w, 40], "#2E3A4F", layer=30)],
             children=[node("edge", pos=(-wall_w / 2 + 0.04, 0), comps=[picture("rect", [0.08, 40], "#4C5D7A", layer=31)])]),
    ])
    dashes = [[0, y * 0.5] for y in range(-6, 7)]
    line = node("GuidanceLine", pos=(0, 4.68), active=False, bind="balloonLineTransform", children=[
        node("dash%d" % i, pos=(0, p[1]), comps=[picture("rect", [0.05, 0.25], "#FFFFFFA0", layer=8)]) for i, p in enumerate(dashes)])

    entrance = node("StormEntrance", pos=(0, -100), bind="stormEntrance", comps=[
        collider("box", trigger=True, tag="StormEntrance", size=[2.0, 1.5]),
        picture("ellipse", [2.2, 1.6], "#3B3F4CCC", layer=4),
        animation([clip("pulse", 1.6, [("scaleX", [[0, 1], [0.8, 1.08], [1.6, 1]]),
                                        ("scaleY", [[0, 1], [0.8, 0.93], [1.6, 1]])])]),
    ], children=[
        node("eye", comps=[picture("circle", [0.8, 0.8], "#5A6072", layer=5)]),
        node("swirl", children=[node("arm%d" % i, rot=i * 60, comps=[
            picture("ellipse", [1.9, 0.3], "#6A7088AA", layer=5)]) for i in range(3)],
             comps=[animation([clip("spin", 2.0, [("rotation", [[0, 0], [1.0, -180], [2.0, -360]])])], "spin")]),
    ])
    exit_ = node("StormExit", pos=(0, -100), bind="stormExit", children=[
        node("exitStart", pos=(0, -2), comps=[collider("box", trigger=True, tag="StormExitStart", size=[2 * HALF, 0.6])]),
        node("exitEnd", pos=(0, 4), comps=[collider("box", trigger=True, tag="StormExit", size=[2 * HALF, 0.6])]),
        node("exitLight", pos=(0, 1), bind="stormExitImg", comps=[picture("rect", [2 * HALF, 7], "#8FD3F4", layer=1)]),
    ])
    return {"nodes": [cam, walls, balloon, string, line, entrance, exit_]}


def values_doc():
    return {"values": {
        "bgColors": SKY,
        "blackColor": "#05070C",
        "customColor": "#808080",
        "movingObstaclesIds": MOVING_IDS,
        "normalShopBtnYpos": 0,
        "placementPoint": [0, 6],
    }}


def pickups_doc():
    drop = node("raindrop", comps=[
        collider("circle", tag="Obstacle", radius=0.12),
        picture("capsule", [0.1, 0.45], "#9CC6F0", layer=6, offset=[0, 0.1]),
    ], children=[node("tip", comps=[picture("circle", [0.24, 0.24], "#C9E2FA", layer=7)])])
    heart = [[0, -0.32], [0.3, 0.0], [0.3, 0.14], [0.16, 0.28], [0, 0.16], [-0.16, 0.28], [-0.3, 0.14], [-0.3, 0.0]]
    pr = node("PR", comps=[
        collider("circle", trigger=True, tag="Revive", radius=0.4),
        picture("circle", [0.9, 0.9], "#FF5A7A40", layer=6),
        animation([clip("pulse", 1.2, [("scaleX", [[0, 1], [0.6, 1.15], [1.2, 1]]),
                                        ("scaleY", [[0, 1], [0.6, 1.15], [1.2, 1]])])], "pulse"),
    ], children=[node("heart", comps=[picture("polygon", None, "#FF4D6D", layer=7, points=heart)]),
                 node("shine", pos=(-0.12, 0.12), comps=[picture("circle", [0.1, 0.1], "#FFFFFFC0", layer=8)])])
    return {"templates": {"raindrop": drop, "PR": pr}}


# ---------------------------------------------------------------- UI helpers
def rect(size, anchor=(0.5, 0.5), pivot=None, stretch=False):
    c = {"type": "rect", "anchor": list(anchor), "size": list(size)}
    if pivot is not None:
        c["pivot"] = list(pivot)
    if stretch:
        c["stretch"] = True
    return c


def image(color, shape="roundrect", radius=None, raycast=None, fill=None, fill_h=None, sprite=None):
    c = {"type": "image", "shape": shape, "color": color}
    if radius is not None:
        c["radius"] = radius
    if raycast is not None:
        c["raycast"] = raycast
    if fill is not None:
        c["fill"] = fill
    if fill_h is not None:
        c["fillHorizontal"] = fill_h
    if sprite:
        c["sprite"] = sprite
    return c


def label_c(text, size=48, color=TEXT, align="center", bold=False):
    c = {"type": "label", "text": text, "fontSize": size, "color": color, "align": align}
    if bold:
        c["bold"] = True
    return c


def canvas(name, order, children=(), bind=None, active=True, comps=()):
    return node(name, bind=bind, active=active, comps=[{"type": "canvas", "order": order}] + list(comps), children=list(children))


def text(name, txt, pos, size=48, box=(900, 90), bind=None, anchor=(0.5, 0.5), color=TEXT, active=True, bold=False,
         align="center"):
    return node(name, pos=pos, bind=bind, active=active,
                comps=[rect(box, anchor), label_c(txt, size, color, align, bold)])


def button(name, txt, pos, handler=None, size=(420, 120), role="primary", label_bind=None, bind=None,
           anchor=(0.5, 0.5), font=46, arg=None, active=True, scale=None):
    col = {"primary": PRIMARY, "secondary": SECONDARY, "danger": DANGER}[role]
    b = {"type": "button"}
    if handler:
        b["handler"] = handler
    if arg is not None:
        b["arg"] = arg
    return node(name, pos=pos, bind=bind, active=active, scale=scale,
                comps=[rect(size, anchor), image(col, radius=min(size) * 0.3), b],
                children=[node("label", bind=label_bind, comps=[rect(size), label_c(txt, font, TEXT, bold=True)])])


def dim(name="dim"):
    return node(name, comps=[rect((0, 0), stretch=True), image(DIM, "rect", raycast=True)])


def panel_box(name, size, pos=(0, 0)):
    return node(name, pos=pos, comps=[rect(size), image(PANEL, radius=40)])


def slider(name, pos, handler, lo, hi, value, whole=False, bind=None, width=700):
    c = {"type": "slider", "min": lo, "max": hi, "value": value}
    if handler:
        c["handler"] = handler
    if whole:
        c["whole"] = True
    return node(name, pos=pos, bind=bind, comps=[rect((width, 60)), c])


def toggle(name, pos, handler, bind=None, on=False):
    c = {"type": "toggle", "on": on}
    if handler:
        c["handler"] = handler
    return node(name, pos=pos, bind=bind, comps=[rect((140, 70)), c])


# ---------------------------------------------------------------- UI panels
def ui_menu_doc():
    mode_btn = lambda name, txt, pos, handler, col, scale, active: node(  # noqa: E731
        name, pos=pos, scale=(scale, scale), bind=name, active=active,
        comps=[rect((110, 110)), image(col, radius=30), {"type": "button", "handler": handler}],
        children=[node("label", pos=(0, -36), comps=[rect((110, 30)), label_c(txt, 19, TEXT, bold=True)]),
                  node("icon", pos=(0, 10), comps=[rect((48, 48)), image("#FFFFFF55", "circle", raycast=False)])])
    row = node("playButtons", scale=(2.2, 2.2), comps=[rect((1080 / 2.2, 1920 / 2.2))], children=[
        mode_btn("campaignPlayBtn", "Campaign", (0, -150), "PlayCampaignMode", "#F2995C", 1.5, True),
        mode_btn("normalPlayBtn", "Classic", (150, -180), "PlayNormalGame", "#3FA7F5", 1, True),
        mode_btn("notNormalPlayBtn", "Rain", (150, -180), "PlayNotNormalGame", "#7E8CE0", 1, False),
    ])
    ach = node("achievementsPanel", bind="achievementsPanel", active=False,
               comps=[rect((900, 1100)), image(PANEL, radius=40)], children=[
                   text("title", "Achievements", (0, 460), 60, bold=True),
                   text("list", "", (0, 0), 40, box=(800, 760)),
                   button("close", "OK", (0, -460), "CloseAchievements", (300, 110), "secondary"),
               ])
    lang = node("languageButton", pos=(-440, -110), bind="languageBtnImg",
                comps=[rect((120, 80), (0.5, 1)), image("#FFFFFF", "sprite", sprite="flag_en"),
                       {"type": "button", "handler": "OpenLanguageSelection"}])
    menu = canvas("MenuCanvas", 0, bind="menuCanvas", children=[
        text("title", "VAYLO", (0, -260), 150, box=(1000, 200), anchor=(0.5, 1), bold=True),
        text("highscore", "Level\n1", (0, 180), 64, box=(900, 200), bind="menuHighscoreText"),
        row,
        lang,
        button("settingsButton", "Settings", (440 - 130, -110), "OpenSettings", (250, 90), "secondary",
               anchor=(0.5, 1), font=34),
        button("leaderboardButton", "Leaders", (-330, 140), "ShowLeaderboard", (300, 110), "secondary",
               bind="leaderboardButton", anchor=(0.5, 0), font=38),
        button("achievementsButton", "Awards", (0, 140), "OpenAchievements", (300, 110), "secondary",
               anchor=(0.5, 0), font=38),
        button("gpgMoreButton", "Sign in", (330, 140), "LoginToGPG", (300, 110), "secondary",
               bind="gpgMoreButton", anchor=(0.5, 0), font=38),
        ach,
    ])
    heart = node("heartPlus", pos=(-90, 0), comps=[rect((70, 70)), image("#FF4D6D", "circle", raycast=False),
                                                   {"type": "HeartPlusAnimScr"}],
                 children=[node("plus", comps=[rect((70, 70)), label_c("+", 56, TEXT, bold=True)])])
    revives = canvas("RevivesCanvas", 40, children=[
        node("revivesText", pos=(-60, -230), bind="revivesText",
             comps=[rect((200, 80), (1, 1)), label_c("0", 56, TEXT, "left", True)], children=[heart])])
    return {"nodes": [menu, revives]}


def ui_run_doc():
    bar = node("lvlProgressBarBG", pos=(0, -230), bind="lvlProgressBarBG", active=False,
               comps=[rect((760, 44), (0.5, 1)), image("#00000055", radius=22, raycast=False)], children=[
                   node("fillBack", comps=[rect((760, 44)), image("#FFFFFF66", radius=22, fill=0, fill_h=True, raycast=False)]),
                   node("frame", comps=[rect((770, 54)), image("#FFFFFF18", radius=27, raycast=False)]),
                   node("fill", comps=[rect((740, 28)), image("#FFD25C", radius=14, fill=0, fill_h=True, raycast=False)]),
               ])
    score = node("scoreText", pos=(0, -110), bind="scoreText",
                 comps=[rect((700, 130), (0.5, 1)), label_c("0", 110, TEXT, bold=True)], children=[
                     node("scoreToBeat", pos=(0, -100), comps=[rect((700, 70)), label_c("", 44, "#E6ECF5C0")])])
    game_ui = canvas("GameUICanvas", 10, bind="gameUICanvas", active=False, children=[
        score,
        button("pauseButton", "II", (-90, -90), "PauseLevel", (120, 120), "secondary", anchor=(1, 1), font=54),
        bar,
    ])
    esc = canvas("EscCanvas", 20, bind="escCanvas", active=False, comps=[image(DIM, "rect", raycast=True)], children=[
        panel_box("panel", (860, 760)),
        text("pausedText", "Paused", (0, 240), 80, bind="pausedText", bold=True),
        button("continueButton", " Continue ", (0, 20), "PauseLevel", (560, 140), "primary", "continueText"),
        button("leaveButton", " Leave ", (0, -180), "LeaveLevel", (560, 140), "danger", "leaveText2"),
    ])
    return {"nodes": [game_ui, esc]}


def ui_death_doc():
    locked = node("reviveLocked", pos=(0, -60), active=False,
                  comps=[rect((560, 140)), image(DISABLED, radius=42)], children=[
                      node("label", bind="reviveText2", comps=[rect((560, 140)), label_c(" Revive ", 46, "#B8BECB", bold=True)]),
                      node("lock", pos=(230, 0), comps=[rect((60, 60)), image("#8A909C", "circle", raycast=False)])])
    dead = canvas("DeadCanvas", 20, bind="deadCanvas", active=False, children=[
        dim("dim"),                                                                        # 0
        text("result", "You lost with score:\n0", (0, 520), 64, box=(960, 220), bold=True),  # 1
        text("newHighScore", "You have beaten your highscore!", (0, 330), 48, box=(960, 140),
             bind="newHighScoreText", color="#FFD25C", active=False),                      # 2
        node("revivePrice", pos=(0, 100), bind="revivePriceText",
             comps=[rect((300, 80)), label_c("1", 52, "#FF8FA3", bold=True)],
             children=[node("heart", pos=(-80, 0), comps=[rect((50, 50)), image("#FF4D6D", "circle", raycast=False)])]),  # 3
        button("reviveButton", " Revive ", (0, -60), "Revive", (560, 140), "primary", "reviveText"),  # 4
        button("restartButton", " Restart ", (0, -240), "ClickRestartLevel", (560, 140), "secondary", "restartText"),  # 5
        button("leaveButton", " Leave ", (0, -420), "LeaveLevel", (560, 140), "danger", "leaveText"),  # 6
        locked,                                                                            # 7
        button("checkpointButton", "Checkpoint", (0, -620), "OpenCheckpointInfo", (460, 110), "secondary",
               bind="openCheckpointInfoButton", font=40, active=False),                    # 8
    ])
    return {"nodes": [dead]}


def ui_settings_doc():
    def lab(name, txt, y, bind):
        return text(name, txt, (-120, y), 46, box=(560, 70), bind=bind, align="left")
    s = canvas("SettingsCanvas", 30, bind="settingsCanvas", active=False,
               comps=[image("#101725F2", "rect", raycast=True)], children=[
                   text("title", "Settings", (0, 760), 80, bind="settingsText", bold=True),       # 0
                   slider("soundSlider", (0, 470), "ChangeSoundVolume", 0, 100, 50),             # 1
                   slider("musicSlider", (0, 250), "ChangeMusicVolume", 0, 100, 50),             # 2
                   text("soundsText", "Sounds", (0, 560), 46, bind="soundsText"),               # 3
                   text("musicText", "Music", (0, 340), 46, bind="musicText"),                  # 4
                   lab("invertText", "Inverted controls", 110, "invertControlsText"),           # 5
                   lab("touchText", "Touch controls", -20, "touchControlsText"),                # 6
                   text("qualityText", "Resolution", (0, -170), 46, bind="qualityText"),        # 7
                   text("qualityMarks", "1      2      3", (0, -330), 34, color="#B8BECB"),     # 8
                   toggle("invertToggle", (300, 110), "SwitchInvertedControls"),               # 9
                   toggle("touchToggle", (300, -20), "SwitchTouchControls"),                   # 10
                   node("divider", pos=(0, 190), comps=[rect((800, 4)), image("#FFFFFF22", "rect", raycast=False)]),  # 11
                   slider("qualitySlider", (0, -260), "ChangeQuality", 1, 3, 3, whole=True, width=500),  # 12
                   button("closeButton", "OK", (0, -760), "CloseSettings", (400, 130), "primary"),
                   button("resetTutorial", "Tutorial", (-230, -500), "ResetTutorial", (400, 110), "secondary", font=40),
                   button("loginButton", "Sign in", (230, -500), "LoginToGPG", (400, 110), "secondary", font=40),
               ])
    return {"nodes": [s]}


def ui_dialogs_doc():
    policy = canvas("ConfirmPolicyCanvas", 60, bind="confirmPolicyCanvas", active=False,
                    comps=[image("#0B1120F5", "rect", raycast=True)], children=[
                        text("title", "Welcome to Vaylo", (0, 500), 72, bold=True),
                        text("body", "Please read and accept our privacy policy and terms of service.",
                             (0, 250), 44, box=(900, 260)),
                        button("privacyButton", "Privacy policy", (0, 20), "OpenPrivacyPolicy", (620, 120), "secondary", font=40),
                        button("termsButton", "Terms of service", (0, -140), "OpenTermsOfService", (620, 120), "secondary", font=40),
                        button("acceptButton", "Accept", (0, -380), "ConfirmPolicy", (520, 150), "primary"),
                    ])
    flags = []
    for i, (code, spr) in enumerate([("EN", "flag_en"), ("LT", "flag_lt"), ("RU", "flag_ru")]):
        flags.append(node("lang" + code, pos=(0, 330 - i * 230),
                          comps=[rect((300, 180)), image("#FFFFFF", "sprite", sprite=spr),
                                 {"type": "button", "handler": "SelectLanguage", "arg": code}],
                          children=[node("code", pos=(260, 0), comps=[rect((160, 80)), label_c(code, 52, TEXT, bold=True)])]))
    lang = canvas("SelectLanguageCanvas", 30, bind="selectLanguageCanvas", active=False,
                  comps=[image(DIM, "rect", raycast=True)],
                  children=[panel_box("panel", (760, 1080))] + flags + [
                      button("closeButton", "OK", (0, -420), "CloseLanguageSelection", (360, 120), "secondary")])
    checkpoint = canvas("CheckpointCanvas", 45, bind="checkpointPanel", active=False,
                        comps=[image(DIM, "rect", raycast=True)], children=[
                            node("cost", pos=(0, 120), comps=[rect((400, 110)), label_c("-0", 80, "#FF8FA3", bold=True)],
                                 children=[node("heart", pos=(150, 0), comps=[rect((60, 60)), image("#FF4D6D", "circle", raycast=False)])]),
                            text("question", "Do you want to buy a checkpoint where you lost?", (0, 330), 50,
                                 box=(900, 220), bind="checkpointInfoText"),
                            button("yesButton", "Yes", (-200, -120), "BuyCheckpoint", (340, 130), "primary", "yesText2"),
                            button("noButton", "No", (200, -120), "CloseCheckpointInfo", (340, 130), "danger", "noText2"),
                        ])
    notice = canvas("GetRevivesCanvas", 50, bind="getRevivesCanvas", active=False,
                    comps=[image(DIM, "rect", raycast=True)], children=[
                        panel_box("panel", (820, 560)),
                        node("heart", pos=(0, 160), comps=[rect((90, 90)), image("#FF4D6D", "circle", raycast=False)]),
                        text("message", "You received 0", (0, 30), 56, bind="getRevivesText", bold=True),
                        button("confirmButton", "Confirm", (0, -170), "CloseGetRevivesCanvas", (420, 130), "primary",
                               "confirmGetRevivesText"),
                    ])
    afk = canvas("AfkCanvas", 70, bind="afkCanvas", active=False,
                 comps=[image("#070A12D0", "rect", raycast=True)], children=[
                     node("spinner", pos=(0, 80), comps=[rect((140, 140)), image("#3FA7F5", "circle", raycast=False)],
                          children=[node("notch", pos=(0, 45), comps=[rect((40, 40)), image("#FFFFFF", "circle", raycast=False)])]),
                     text("waitText", "Please wait", (0, -90), 54, bind="waitText1"),
                 ])
    no_touch = canvas("NoTouchCanvas", 90, bind="noTouchPanel", active=False,
                      comps=[image("#00000000", "rect", raycast=True)])
    quit_ = canvas("QuitGameCanvas", 80, bind="quitGameCanvas", active=False, children=[
        dim("dim"),                                                                                     # 0
        node("background", comps=[rect((860, 620)), image(PANEL, radius=40, fill=0, fill_h=True)]),     # 1
        text("question", "Do you want to leave the game ?", (0, 130), 54, box=(780, 200),
             bind="quitGameText", active=False),                                                         # 2
        node("yes", pos=(-190, -140), comps=[rect((320, 130)), image(DANGER, radius=40, fill=0, fill_h=True),
                                              {"type": "button", "handler": "QuitGame"}],
             children=[node("label", bind="yesText3", active=False, comps=[rect((320, 130)), label_c("Yes", 48, TEXT, bold=True)])]),
        node("no", pos=(190, -140), comps=[rect((320, 130)), image(PRIMARY, radius=40, fill=0, fill_h=True),
                                            {"type": "button", "handler": "CancelQuitGame"}],
             children=[node("label", bind="noText3", active=False, comps=[rect((320, 130)), label_c("No", 48, TEXT, bold=True)])]),
    ])
    return {"nodes": [policy, lang, checkpoint, notice, afk, no_touch, quit_]}


def ui_build_doc():
    # No image with raycast in the middle: the player drags blocks in the world below.
    build = canvas("BuildPhaseCanvas", 15, bind="buildPhaseCanvas", active=False, children=[
        node("infoBack", pos=(0, -60), comps=[rect((1000, 230), (0.5, 1), (0.5, 1)), image(PANEL, radius=40, raycast=False)]),
        text("info", "Please arrange this part of the game however you want", (0, -175), 48,
             box=(940, 200), bind="buildPhaseInfoText", anchor=(0.5, 1)),
        button("confirmButton", " Continue ", (0, 170), "EndBuildPhase", (520, 150), "primary",
               "continueBuildPhaseText", anchor=(0.5, 0)),
    ])
    tut = canvas("TutorialCanvas", 12, bind="tutorialUI", active=False, children=[
        text("hint", "\u25c0  tilt or use the arrow keys  \u25b6", (0, 330), 52, box=(1000, 100), anchor=(0.5, 0),
             color="#FFFFFFE0", bold=True),
        node("left", pos=(-380, 0), comps=[rect((110, 110)), image("#FFFFFF40", "circle", raycast=False)]),
        node("right", pos=(380, 0), comps=[rect((110, 110)), image("#FFFFFF40", "circle", raycast=False)]),
    ])
    return {"nodes": [build, tut]}


def ui_later_doc():
    """Panels of features that come later; their buttons name handlers once those exist."""
    def later_panel(name, bind, title, kids, order=35, title_bind=None):
        return canvas(name, order, bind=bind, active=False, comps=[image(DIM, "rect", raycast=True)],
                      children=[panel_box("panel", (900, 1300)), text("title", title, (0, 560), 60, bind=title_bind, bold=True)] + kids)

    def plain_btn(name, txt, pos, label_bind=None, bind=None, role="secondary", size=(400, 120), handler=None):
        return button(name, txt, pos, handler, size, role, label_bind, bind, font=42)

    leaderboard = later_panel("LeaderboardCanvas", "leaderboardCanvas", "Leaderboard", [
        node("board", pos=(0, 0), bind="leaderboardText",
             comps=[rect((800, 900)), {"type": "richlabel", "text": "Please wait", "fontSize": 40, "align": "left"}]),
        text("error", "", (0, -480), 40, bind="leaderboardErrorText", color="#FF8FA3"),
    ])
    nick = later_panel("EnterNickCanvas", "enterNickPanel", "", [
        text("prompt", "You have reached new highscore on the leaderboard, please enter your nickname below.",
             (0, 330), 44, box=(820, 260), bind="enterNickText"),
    ], order=55)
    # The text field must be child 1: put it right after the panel box.
    nick["children"].insert(1, node("nickField", pos=(0, 60), comps=[rect((760, 120)), image("#FFFFFF20", radius=30),
                                                                   {"type": "textfield", "placeholder": "", "limit": 16, "fontSize": 48}],
                                    children=[text("placeholder", "Enter nickname here...", (0, 0), 40, box=(740, 110),
                                                   bind="enterNickText2", color="#FFFFFF80")]))
    nick["children"].append(plain_btn("submitButton", "Submit", (0, -200), "submitText1", role="primary"))

    def carousel_btn(name, txt, pos, scale, active):
        return node(name, pos=pos, scale=(scale, scale), bind=name, active=active,
                    comps=[rect((220, 220)), image(SECONDARY, radius=50)],
                    children=[node("label", comps=[rect((220, 220)), label_c(txt, 30, TEXT, bold=True)])])
    shop = later_panel("ShopCanvas", "shopCanvas", "Shop", [
        node("carousel", pos=(0, 80), comps=[rect((900, 500))], children=[
            carousel_btn("customizationBtn", "Colours", (-150, 60), 0.8, True),
            carousel_btn("helpLineBtn", "Line", (0, 0), 1, True),
            carousel_btn("blackBgBtn", "Black", (150, 60), 0.8, True),
            carousel_btn("customBgBtn", "Sky", (150, 60), 0.8, False),
        ]),
        text("itemName", "Guidance Line", (0, -240), 50, bind="shopItemNameText", bold=True),
    ])

    def buy_panel(name, bind, label_bind):
        return canvas(name, 56, bind=bind, active=False, comps=[image(DIM, "rect", raycast=True)], children=[
            panel_box("panel", (760, 520)),
            text("price", "-100", (0, 110), 70, color="#FF8FA3", bold=True),
            plain_btn("buyButton", "Buy", (0, -110), label_bind, role="primary")])

    def rgb_sliders(prefix, binds, y0, lo=0, hi=1):
        return [slider("%s%s" % (prefix, c), (0, y0 - i * 110), None, lo, hi, 1, bind=b)
                for i, (c, b) in enumerate(zip("RGB", binds))]

    custom = canvas("CustomizationCanvas", 36, bind="customizationCanvas", active=False,
                    comps=[image(DIM, "rect", raycast=True)], children=[
                        panel_box("panel", (900, 1500)),                                                        # 0
                        text("title", "Color Customization", (0, 660), 56, bold=True),                          # 1
                        node("balloonPreviewBox", pos=(0, 470), comps=[rect((160, 160))],                      # 2
                             children=[node("preview", bind="balloonPreview", comps=[rect((140, 160)), image("#FFFFFF", "circle")])]),
                    ] + rgb_sliders("balloon", ["rSlider", "gSlider", "bSlider"], 300) + [                      # 3..5
                        node("linePreviewBox", pos=(0, -60), comps=[rect((300, 60))],                           # 6
                             children=[node("preview", bind="linePreview", comps=[rect((300, 16)), image("#FFFFFF", "rect")])]),
                    ] + rgb_sliders("line", ["rSlider2", "gSlider2", "bSlider2"], -200) + [                     # 7..9
                        plain_btn("closeButton", "OK", (0, -620)),
                    ])

    def switch_panel(name, bind, title, extra=()):
        return canvas(name, 37, bind=bind, active=False, comps=[image(DIM, "rect", raycast=True)], children=[
            panel_box("panel", (760, 560)),                 # 0
            toggle("switch", (0, 0), None),                 # 1
            text("title", title, (0, 170), 50, bold=True),  # 2
        ] + list(extra))
    help_ln = switch_panel("HelpLineSettingsCanvas", "helpLnSettingsPanel", "Guidance Line")
    black_bg = switch_panel("BlackBgSettingsCanvas", "blackBgSettingsPanel", "Black Background")
    help_ln["children"][1]["bind"] = "helpLnSwitch"
    black_bg["children"][1]["bind"] = "blackBgSwitch"
    custom_bg = canvas("CustomBgSettingsCanvas", 37, bind="customBgSettingsPanel", active=False,
                       comps=[image(DIM, "rect", raycast=True)], children=[
                           panel_box("panel", (900, 1200)),                                                   # 0
                           text("title", "Background Color Customization", (0, 480), 48, bold=True),          # 1
                           node("previewBox", pos=(0, 300), comps=[rect((300, 160))],                         # 2
                                children=[node("preview", bind="bgPreview", comps=[rect((300, 160)), image("#808080", radius=30)])]),
                       ] + rgb_sliders("bg", ["bg_rSlider", "bg_gSlider", "bg_bSlider"], 120) + [               # 3..5
                           toggle("switch", (0, -250), None, bind="customBgSwitch"),                          # 6
                           plain_btn("closeButton", "OK", (0, -450)),
                       ])
    gpg_menu = later_panel("GpgMenuCanvas", "gpgMenuPanel", "Game services", [], order=38)
    # Children 0, 1, 2 are the logout, login and save buttons: the frame goes on the canvas.
    gpg_menu["children"] = [
        plain_btn("logoutButton", "Logout", (0, 200), "logoutButtonText2", role="danger"),
        plain_btn("loginButton", "Login", (0, 40), "loginButtonText2", role="primary", handler="LoginToGPG"),
        plain_btn("saveButton", "Save", (0, -120), "saveButtonText2"),
        text("title", "Game services", (0, 420), 60, bold=True),
    ]
    gpg_warn = canvas("WarningGpgLoginCanvas", 58, bind="warningGPGLogin", active=False,
                      comps=[image(DIM, "rect", raycast=True)], children=[
                          panel_box("panel", (860, 640)),
                          text("warning", "Do you want to login to your google account and lose all your local data?",
                               (0, 130), 44, box=(780, 260), bind="gpgWarningText"),
                          button("yesButton", "Yes", (-190, -170), "EnableGPG", (320, 120), "danger", "yesText"),
                          button("noButton", "No", (190, -170), "CloseWarningGPG", (320, 120), "primary", "noText"),
                      ])
    gpg_warn2 = canvas("GpgWarning2Canvas", 58, bind="gpgWarningPanel2", active=False,
                       comps=[image(DIM, "rect", raycast=True)], children=[
                           panel_box("panel", (760, 520)),
                           plain_btn("logoutButton", "Logout", (0, 60), "logoutButtonText", role="danger")])
    no_net = canvas("NoNetCanvas", 57, active=False, children=[
        text("noNet", "", (0, 0), 44, bind="noNetText")])
    sec = later_panel("SecCanvas", "secCanvas", "", [
        text("saved", "", (0, 100), 44, bind="debugText"),
        plain_btn("saveButton", "Please wait", (0, -120), "waitText2")])
    test = later_panel("TestCanvas", "testCanvas", "Test", [
        plain_btn("test%d" % i, "Test %d" % i, (0, 360 - i * 150)) for i in range(1, 6)])
    ad = canvas("AdCanvas", 41, active=False, children=[
        node("adButton", pos=(0, 420), bind="adButton",
             comps=[rect((260, 110), (0.5, 0)), image(PRIMARY, radius=40), {"type": "button", "interactable": False}],
             children=[node("label", comps=[rect((260, 110)), label_c("+2", 48, TEXT, bold=True)])])])
    buys = [buy_panel("BuyCustomCanvas", "buyCustomPanel", "buyText"),
            buy_panel("BuyHelpLineCanvas", "buyHelpLnPanel", "buyText2"),
            buy_panel("BuyBlackBgCanvas", "buyBlackBgPanel", "buyText3"),
            buy_panel("BuyCustomBgCanvas", "buyCustomBgPanel", "buyText4")]
    buys[0]["children"].append(text("extra", "Buy", (0, -200), 36, bind="buyText5", color="#B8BECB"))
    return {"nodes": [leaderboard, nick, shop, custom, help_ln, black_bg, custom_bg, gpg_menu, gpg_warn, gpg_warn2,
                      no_net, sec, test, ad] + buys}


def main():
    os.makedirs(OUT, exist_ok=True)
    write("world.json", world_doc())
    write("values.json", values_doc())
    for name, doc in sections_docs().items():
        write(name, doc)
    write("pickups.json", pickups_doc())
    write("ui_menu.json", ui_menu_doc())
    write("ui_run.json", ui_run_doc())
    write("ui_death.json", ui_death_doc())
    write("ui_settings.json", ui_settings_doc())
    write("ui_dialogs.json", ui_dialogs_doc())
    write("ui_build.json", ui_build_doc())
    write("ui_later.json", ui_later_doc())


if __name__ == "__main__":
    main()
