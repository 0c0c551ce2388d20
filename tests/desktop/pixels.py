"""The pixel mathematics the scenarios judge the screen by: the drawings as the game decodes them, where
two pictures differ, how a drawing scaled by a ratio looks, how far a strip moved, how much ink a text has."""

import os
import subprocess

from desktop import WAIT, Failure, Image, device

ROUNDING = 2   # the most a colour value of a decoded drawing may differ between processors


_decoded = {}


def decoded(decoder, path, env=None):
    """The drawing at path as the game's own decoder (decode_picture) decodes it on this machine, with
    env added to its environment."""
    key = (path, tuple(sorted((env or {}).items())))
    if key not in _decoded:
        result = subprocess.run([decoder, path], capture_output=True, timeout=WAIT, env=dict(os.environ, **(env or {})))
        if result.returncode != 0:
            raise Failure("decoding %s: %s" % (path, result.stderr.decode(errors="replace").strip()))
        _decoded[key] = Image.from_ppm(result.stdout)
    return _decoded[key]


def changed_boxes(points, cell):
    """The bounding boxes (left, top, right, bottom) of the groups of changed points, a group
    holding the points that lie in touching cells of cell x cell pixels: one box a change."""
    cells = {}
    for x, y in points:
        cells.setdefault((x // cell, y // cell), []).append((x, y))
    boxes, seen = [], set()
    for start in cells:
        if start in seen:
            continue
        seen.add(start)
        stack, members = [start], []
        while stack:
            cx, cy = stack.pop()
            members.extend(cells[(cx, cy)])
            for nx in (cx - 1, cx, cx + 1):
                for ny in (cy - 1, cy, cy + 1):
                    if (nx, ny) in cells and (nx, ny) not in seen:
                        seen.add((nx, ny))
                        stack.append((nx, ny))
        xs, ys = [p[0] for p in members], [p[1] for p in members]
        boxes.append((min(xs), min(ys), max(xs), max(ys)))
    return sorted(boxes)


def strongly_different(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2])) >= 96


def drawing_differences(upper, lower, size):
    """The boxes (left, top, right, bottom), in drawing pixels, where two drawings differ strongly within
    the top left width x height of them: one per difference."""
    changed = [(x, y) for y in range(size[1]) for x in range(size[0])
               if strongly_different(upper.pixel(x, y), lower.pixel(x, y))]
    # Changed pixels closer than 6 belong to one difference.
    return changed_boxes(changed, 6)


def expected_areas(upper, lower, window_colour, area, lower_top):
    """Both picture areas (each area's size, the lower one from row lower_top) as the window must show
    them: each drawing at 1:1 from its area's top left, clipped to the area, the lower one painted last;
    the window colour elsewhere."""
    width, height = area
    rows = []
    for y in range(lower_top + height):
        row = []
        for x in range(width):
            if y >= lower_top and x < lower.width and y - lower_top < lower.height:
                row.append(lower.pixel(x, y - lower_top))
            elif y < height and x < upper.width and y < upper.height and y < lower_top:
                row.append(upper.pixel(x, y))
            else:
                row.append(window_colour)
        rows.append(row)
    return [p for row in rows for p in row]


def differences_on_screen(shot, ratio, size, lower_top):
    """The boxes, in device pixels of the lower drawing, where the two drawings on the screen
    differ strongly: one per difference. shot holds the client area from its top left, the lower
    drawing from layout row lower_top."""
    lower = device(lower_top, ratio)
    width, height = device(size[0] - 1, ratio), device(size[1] - 1, ratio)
    points = []
    for y in range(height):
        up = shot.region(0, y, width, 1)
        down = shot.region(0, lower + y, width, 1)
        points.extend((x, y) for x, (a, b) in enumerate(zip(up, down)) if strongly_different(a, b))
    # Points closer than a few layout pixels belong to one change.
    return changed_boxes(points, max(1, device(6, ratio)))


def scale_nearest(row, ratio, length, phase):
    return [row[min(len(row) - 1, int((d + phase) / ratio))] for d in range(length)]


def scale_area(row, ratio, length):
    """Each device pixel the average of the drawing pixels it covers, weighted by how much."""
    out = []
    for d in range(length):
        start, end = d / ratio, (d + 1) / ratio
        total = weight = 0.0
        i = int(start)
        while i < end and i < len(row):
            overlap = min(end, i + 1) - max(start, i)
            total += row[i] * overlap
            weight += overlap
            i += 1
        out.append(total / weight)
    return out


def scaled_reference(grey, size, scale):
    """A drawing's grey rows scaled, across then down."""
    across = [scale(row, size[0]) for row in grey]
    columns = [scale([row[x] for row in across], size[1]) for x in range(size[0])]
    return [[columns[x][y] for x in range(size[0])] for y in range(size[1])]


def smoothness(upper, ratio, shot):
    """How a part of the upper drawing on the screen relates to the decoded drawing: its mean grey
    distance to an area-averaging scaling, its least distance to a nearest-pixel scaling (of either
    sampling phase), and the share of its device pixels near strokes that are exact copies of one
    of the drawing pixels around them (all of them for any nearest-pixel scaling, few when smoothed)."""
    part = (200, 200)   # layout pixels from the top left: enough strokes, quick to compare
    grey = [[upper.pixel(x, y)[0] for x in range(part[0])] for y in range(part[1])]
    size = (device(part[0], ratio) - 2, device(part[1], ratio) - 2)
    screen = [[p[0] for p in shot.region(0, y, size[0], 1)] for y in range(size[1])]

    def distance(reference):
        return sum(abs(a - b) for row_a, row_b in zip(screen, reference) for a, b in zip(row_a, row_b)) / (
            size[0] * size[1])

    to_smooth = distance(scaled_reference(grey, size, lambda row, n: scale_area(row, ratio, n)))
    to_nearest = min(distance(scaled_reference(grey, size, lambda row, n: scale_nearest(row, ratio, n, phase)))
                     for phase in (0.0, 0.5))
    near = copied = 0
    for dy, row in enumerate(screen):
        sy = int(dy / ratio)
        for dx, value in enumerate(row):
            sx = int(dx / ratio)
            around = [grey[y][x] for y in (sy - 1, sy, sy + 1) for x in (sx - 1, sx, sx + 1)
                      if 0 <= x < part[0] and 0 <= y < part[1]]
            if max(around) - min(around) < 64:
                continue   # flat: any scaling copies it
            near += 1
            copied += any(abs(value - a) <= 1 for a in around)
    return to_smooth, to_nearest, copied / max(1, near)


def far_share(one, other):
    """The share of colour values that differ by more than the last bits a compositor's filtering changes."""
    if (one.width, one.height) != (other.width, other.height):
        return 1.0
    return sum(1 for a, b in zip(one.rgb, other.rgb) if abs(a - b) > 40) / len(one.rgb)


def vertical_shift(before, after):
    """How many rows the picture of a strip moved up from before to after, or None if no shift
    (of up to half its height) makes the two alike. Rows are matched by their sums first, for speed.
    At a fractional scale the content may move by a whole number of logical pixels that is no whole
    number of screen pixels: then the screen shows it between two rows of before, and the shift
    ends in a half."""
    def row_sums(image):
        stride = image.width * 3
        return [sum(image.rgb[y * stride:(y + 1) * stride]) for y in range(image.height)]
    old, new = row_sums(before), row_sums(after)
    tolerance = before.width * 3 * 4

    def mismatch(shift):
        return sum(1 for a, b in zip(old[shift:], new) if abs(a - b) > tolerance)
    shift = min(range(1, before.height // 2), key=mismatch)
    stride = before.width * 3

    def moved_by(candidate):
        lower = int(candidate)
        if candidate == lower:
            return Image(before.width, before.height - lower, before.rgb[lower * stride:])
        rows = before.height - lower - 1
        return Image(before.width, rows, bytes((a + b + 1) // 2 for a, b in zip(
            before.rgb[lower * stride:(lower + rows) * stride], before.rgb[(lower + 1) * stride:(lower + 1 + rows) * stride])))

    def distance(candidate):
        moved = moved_by(candidate)
        return far_share(moved, Image(after.width, moved.height, after.rgb[:moved.height * stride]))
    best = min((shift - 0.5, shift, shift + 0.5), key=distance)
    # Two rows averaged only approximate the compositor's filter: stroke edges differ more then.
    if distance(best) < (0.01 if best == int(best) else 0.05):
        return best
    # Where the game scrolls by a whole number of logical pixels that is no whole number of screen
    # pixels and draws the content afresh (the Windows build at 150 %), each text lands on the row
    # its own position rounds to: a row of after is then one of before's, a row either way.
    def explained(y):
        row = after.rgb[y * stride:(y + 1) * stride]
        return any(0 <= y + s < before.height and far_share(Image(before.width, 1, row), Image(
            before.width, 1, before.rgb[(y + s) * stride:(y + s + 1) * stride])) < 0.01 for s in (shift, shift - 1, shift + 1))
    rows = before.height - shift - 1
    return shift if sum(1 for y in range(rows) if explained(y)) >= 0.995 * rows else None


def ink_coverage(rgb):
    """How much ink covers each pixel of a grab, from 0 to 1, whatever the window colour under it: the
    texts are black or red, both without green, drawn over the window colour, which is the grab's
    commonest colour. Returns the window colour and the coverage by pixel."""
    pixels = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
    window = max(set(pixels), key=pixels.count)
    return window, [(window[1] - p[1]) / window[1] for p in pixels]


def value_differences(one, other):
    """How many colour values of two images of one size differ, and by how much at most."""
    return sum(1 for a, b in zip(one.rgb, other.rgb) if a != b), max(abs(a - b) for a, b in zip(one.rgb, other.rgb))
