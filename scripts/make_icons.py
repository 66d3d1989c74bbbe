#!/usr/bin/env python3
"""Draws the desktop program's icons and pictures as PNG files.

Plain shapes only, anti-aliased by supersampling; uses nothing but the standard library.
Run from anywhere: writes into desktop/resources/ beside this script's project.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop", "resources")
SUB = 4  # supersampling per axis

BLUE = (47, 109, 181)
LIGHTBLUE = (120, 170, 225)
GREEN = (58, 154, 74)
RED = (200, 65, 59)
ORANGE = (224, 144, 42)
YELLOW = (240, 194, 59)
GREY = (107, 114, 128)
LIGHTGREY = (200, 204, 210)
WHITE = (255, 255, 255)
DARK = (55, 60, 70)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied RGBA, 0..1

    def fill(self, inside, color, alpha=1.0, box=None):
        """Paints every pixel by the share of its subsamples for which inside(x, y) holds."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        r, g, b = (c / 255.0 for c in color)
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB):
                            hits += 1
                if hits:
                    a = alpha * hits / (SUB * SUB)
                    p = self.px[py * self.w + px]
                    p[0] = r * a + p[0] * (1 - a)
                    p[1] = g * a + p[1] * (1 - a)
                    p[2] = b * a + p[2] * (1 - a)
                    p[3] = a + p[3] * (1 - a)

    # Shapes -----------------------------------------------------------------
    def rect(self, x0, y0, x1, y1, color, radius=0.0, alpha=1.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
        self.fill(inside, color, alpha, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, width, color, fill=None, radius=0.0):
        self.rect(x0, y0, x1, y1, color, radius)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, fill or WHITE, max(0.0, radius - width))

    def circle(self, cx, cy, r, color, alpha=1.0):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color, alpha,
                  (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r0, r1, color, start=0.0, end=360.0):
        """A ring between the radii, limited to the angles start..end (degrees, clockwise from east)."""
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if not (r0 * r0 <= d <= r1 * r1):
                return False
            a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
            return (start <= a <= end) if start <= end else (a >= start or a <= end)
        self.fill(inside, color, 1.0, (cx - r1, cy - r1, cx + r1, cy + r1))

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9
        half = width / 2.0

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            qx, qy = x0 + t * dx - x, y0 + t * dy - y
            return qx * qx + qy * qy <= half * half
        self.fill(inside, color, 1.0, (min(x0, x1) - half, min(y0, y1) - half,
                                       max(x0, x1) + half, max(y0, y1) + half))

    def polygon(self, points, color, alpha=1.0):
        def inside(x, y):
            result = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    result = not result
                j = i
            return result
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.fill(inside, color, alpha, (min(xs), min(ys), max(xs), max(ys)))

    # Output -----------------------------------------------------------------
    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                raw += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


# Building blocks (on a 32 x 32 action canvas) ------------------------------------
def grid3(c, x0=3, y0=3, size=26, color=GREY, fill=WHITE):
    cell = size / 3.0
    c.rect(x0, y0, x0 + size, y0 + size, color, 1.5)
    for row in range(3):
        for col in range(3):
            c.rect(x0 + col * cell + 1.2, y0 + row * cell + 1.2,
                   x0 + (col + 1) * cell - 1.2, y0 + (row + 1) * cell - 1.2, fill)


def picture(c, x0, y0, x1, y1):
    c.frame(x0, y0, x1, y1, 1.6, GREY, LIGHTBLUE, 1.5)
    w, h = x1 - x0, y1 - y0
    c.circle(x0 + w * 0.70, y0 + h * 0.32, min(w, h) * 0.11, YELLOW)
    c.polygon([(x0 + 1.6, y1 - 1.6), (x0 + w * 0.38, y0 + h * 0.45), (x0 + w * 0.62, y1 - 1.6)], GREEN)
    c.polygon([(x0 + w * 0.45, y1 - 1.6), (x0 + w * 0.68, y0 + h * 0.58), (x1 - 1.6, y1 - 1.6)], (40, 120, 58))


def badge_plus(c, cx=24, cy=24, color=GREEN):
    c.circle(cx, cy, 7.5, WHITE)
    c.circle(cx, cy, 6.5, color)
    c.rect(cx - 4, cy - 1.2, cx + 4, cy + 1.2, WHITE)
    c.rect(cx - 1.2, cy - 4, cx + 1.2, cy + 4, WHITE)


def badge_minus(c, cx=24, cy=24, color=RED):
    c.circle(cx, cy, 7.5, WHITE)
    c.circle(cx, cy, 6.5, color)
    c.rect(cx - 4, cy - 1.2, cx + 4, cy + 1.2, WHITE)


def badge_cross(c, cx=24, cy=24, color=RED):
    c.circle(cx, cy, 7.5, WHITE)
    c.circle(cx, cy, 6.5, color)
    c.line(cx - 3, cy - 3, cx + 3, cy + 3, 2.2, WHITE)
    c.line(cx + 3, cy - 3, cx - 3, cy + 3, 2.2, WHITE)


def magnifier(c):
    c.line(19, 19, 28, 28, 4.5, DARK)
    c.ring(13, 13, 8, 10.5, DARK)
    c.circle(13, 13, 8, (225, 236, 248))


def folder(c, open_=False):
    c.polygon([(2, 8), (12, 8), (15, 11), (28, 11), (28, 27), (2, 27)], (196, 120, 30))
    if open_:
        c.polygon([(7, 15), (31, 15), (27, 27), (2, 27)], ORANGE)
    else:
        c.rect(2, 13, 28, 27, ORANGE, 1)


def document(c, x0=6, y0=2, x1=24, y1=29):
    fold = 6
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], GREY)
    c.polygon([(x0 + 1.5, y0 + 1.5), (x1 - fold - 0.6, y0 + 1.5), (x1 - 1.5, y0 + fold + 0.6),
               (x1 - 1.5, y1 - 1.5), (x0 + 1.5, y1 - 1.5)], WHITE)
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], LIGHTGREY)
    for i in range(3):
        c.rect(x0 + 4, y0 + 10 + i * 4, x1 - 4, y0 + 11.4 + i * 4, LIGHTGREY)


def arrow(c, x0, y0, x1, y1, width, color, head=6.0):
    angle = math.atan2(y1 - y0, x1 - x0)
    bx, by = x1 - head * math.cos(angle), y1 - head * math.sin(angle)
    c.line(x0, y0, bx, by, width, color)
    nx, ny = -math.sin(angle), math.cos(angle)
    c.polygon([(x1, y1), (bx + nx * head * 0.75, by + ny * head * 0.75),
               (bx - nx * head * 0.75, by - ny * head * 0.75)], color)


# Icons -----------------------------------------------------------------------------
def action(name, draw, size=32):
    c = Canvas(size, size)
    draw(c)
    c.save(os.path.join(ROOT, "Actions", name + ".png"))


def draw_about(c):
    c.circle(16, 16, 14, BLUE)
    c.circle(16, 9, 2.4, WHITE)
    c.rect(13.8, 13, 18.2, 25, WHITE, 1)


def draw_exit(c):
    c.frame(4, 3, 19, 29, 2, GREY, LIGHTGREY)
    c.circle(15, 16, 1.3, DARK)
    arrow(c, 14, 16, 30, 16, 3.2, RED, 7)


def draw_grid_clear(c):
    grid3(c)
    badge_cross(c)


def draw_grid_clear_cell(c):
    grid3(c)
    c.rect(12.1, 12.1, 19.9, 19.9, (250, 220, 218))
    c.line(13, 13, 19, 19, 2.2, RED)
    c.line(19, 13, 13, 19, 2.2, RED)


def draw_compact(c):
    cell = 8.6
    colors = [BLUE, GREEN, ORANGE, GREEN, ORANGE, BLUE, ORANGE, BLUE, GREEN]
    for i, color in enumerate(colors):
        x, y = 3 + (i % 3) * cell, 3 + (i // 3) * cell
        c.rect(x, y, x + cell, y + cell, color)


def draw_compound(c):
    c.rect(2, 2, 30, 30, WHITE, 2)
    c.rect(3, 3, 15.5, 15.5, BLUE, 1)
    c.rect(16.5, 3, 29, 15.5, GREEN, 1)
    c.rect(3, 16.5, 15.5, 29, ORANGE, 1)
    c.rect(16.5, 16.5, 29, 29, RED, 1)
    c.circle(16, 16, 5, WHITE)
    c.circle(16, 16, 3.4, YELLOW)


def draw_grid_create(c):
    grid3(c)
    badge_plus(c)


def draw_flip_horizontal(c):
    c.polygon([(3, 6), (13.5, 16), (3, 26)], BLUE)
    c.polygon([(29, 6), (18.5, 16), (29, 26)], LIGHTBLUE)
    for y in range(2, 30, 5):
        c.rect(15.2, y, 16.8, y + 3, DARK)


def draw_flip_vertical(c):
    c.polygon([(6, 3), (16, 13.5), (26, 3)], BLUE)
    c.polygon([(6, 29), (16, 18.5), (26, 29)], LIGHTBLUE)
    for x in range(2, 30, 5):
        c.rect(x, 15.2, x + 3, 16.8, DARK)


def draw_move_to_tray(c):
    grid3(c, 2, 1, 15)
    arrow(c, 24, 2, 24, 19, 3.4, GREEN, 7)
    c.polygon([(2, 21), (8, 21), (10, 25), (22, 25), (24, 21), (30, 21), (30, 30), (2, 30)], GREY)


def draw_grid_resize(c):
    grid3(c, 2, 2, 20)
    arrow(c, 17, 17, 30, 30, 3, BLUE, 7)


def draw_select_image(c):
    picture(c, 2, 5, 26, 25)
    c.polygon([(18, 14), (18, 31), (22, 27), (25, 32), (27.5, 31), (24.5, 26), (30, 25.5)], WHITE)
    c.polygon([(19, 16.5), (19, 28.5), (22.2, 25.3), (25, 30.3), (26, 29.8), (23.2, 24.8), (27.5, 24.5)], DARK)


def draw_zoom_bigger(c):
    magnifier(c)
    c.rect(8, 12, 18, 14, DARK)
    c.rect(12, 8, 14, 18, DARK)


def draw_zoom_smaller(c):
    magnifier(c)
    c.rect(8, 12, 18, 14, DARK)


def draw_help(c):
    c.circle(16, 16, 14, BLUE)
    c.ring(16, 12, 3.6, 6.6, WHITE, 170, 80)
    c.rect(14.5, 16.5, 17.5, 21, WHITE)
    c.circle(16, 25, 2.1, WHITE)


def draw_image_add(c):
    picture(c, 2, 3, 26, 23)
    badge_plus(c)


def draw_image_open(c):
    picture(c, 9, 2, 29, 18)
    folder(c, True)


def draw_image_reload(c):
    c.ring(16, 16, 8, 12, GREEN, 40, 330)
    c.polygon([(24.5, 2.5), (29.5, 14), (17.5, 12.5)], GREEN)


def draw_image_remove(c):
    picture(c, 2, 3, 26, 23)
    badge_minus(c)


def draw_image_remove_all(c):
    picture(c, 7, 1, 29, 18)
    picture(c, 2, 6, 24, 23)
    badge_cross(c)


def draw_project_new(c):
    document(c, 5, 2, 23, 29)
    badge_plus(c)


def draw_project_open(c):
    document(c, 10, 1, 26, 20)
    folder(c, True)


def draw_project_recent(c):
    document(c, 4, 2, 22, 29)
    c.circle(23, 23, 8, WHITE)
    c.circle(23, 23, 7, BLUE)
    c.circle(23, 23, 5.4, WHITE)
    c.line(23, 23, 23, 19, 1.6, DARK)
    c.line(23, 23, 26, 24.5, 1.6, DARK)


def draw_project_save(c):
    c.polygon([(3, 3), (25, 3), (29, 7), (29, 29), (3, 29)], BLUE)
    c.rect(8, 3, 23, 12, LIGHTGREY)
    c.rect(18, 5, 21, 10, BLUE)
    c.rect(7, 17, 25, 29, WHITE, 1)
    c.rect(10, 21, 22, 22.2, LIGHTGREY)
    c.rect(10, 24.5, 22, 25.7, LIGHTGREY)


def draw_web(c):
    c.circle(16, 16, 14, BLUE)
    c.ring(16, 16, 11.8, 13, LIGHTBLUE)
    c.fill(lambda x, y: abs(((x - 16) / 6.0) ** 2 + ((y - 16) / 13.0) ** 2 - 1) < 0.14, WHITE)
    c.rect(2.5, 15.3, 29.5, 16.7, WHITE)
    c.rect(15.3, 2.5, 16.7, 29.5, WHITE)
    c.rect(5, 9.4, 27, 10.6, WHITE)
    c.rect(5, 21.4, 27, 22.6, WHITE)


def icon_mosaro():
    c = Canvas(64, 64)
    c.rect(2, 2, 62, 62, DARK, 8)
    colors = [BLUE, GREEN, ORANGE, RED, YELLOW, BLUE, GREEN, ORANGE, LIGHTBLUE]
    cell = 18.0
    for i, color in enumerate(colors):
        x, y = 5 + (i % 3) * (cell + 1), 5 + (i // 3) * (cell + 1)
        c.rect(x, y, x + cell, y + cell, color, 3)
    c.save(os.path.join(ROOT, "Icons", "MosaroIcon.png"))


def icon_hourglass():
    c = Canvas(48, 48)
    c.rect(8, 3, 40, 8, DARK, 2)
    c.rect(8, 40, 40, 45, DARK, 2)
    c.polygon([(11, 8), (37, 8), (26, 24), (37, 40), (11, 40), (22, 24)], LIGHTGREY)
    c.polygon([(15, 12), (33, 12), (24, 22)], ORANGE)
    c.polygon([(24, 29), (34, 38), (14, 38)], ORANGE)
    c.rect(23.2, 22, 24.8, 33, ORANGE)
    c.save(os.path.join(ROOT, "Icons", "Hourglass.png"))


def toolbar_handle():
    # One step of the handle: repeated along the handle by the style sheet.
    c = Canvas(6, 4)
    for x in (1, 4):
        c.rect(x, 1, x + 1, 2, (255, 255, 255), alpha=0.9)
        c.rect(x - 1, 0, x, 1, (128, 128, 128))
    c.save(os.path.join(ROOT, "Elements", "ToolbarHandle.png"))


def maker_logo():
    c = Canvas(58, 200)
    c.rect(0, 0, 58, 200, WHITE)
    for i in range(12):
        color = [BLUE, LIGHTBLUE, GREEN][i % 3]
        y = 14 + i * 14
        width = 40 - abs(5.5 - i) * 4
        c.rect(29 - width / 2, y, 29 + width / 2, y + 10, color, 2)
    c.save(os.path.join(ROOT, "Elements", "BrevoltLogo.png"))


def main():
    actions = {
        "AppAbout": draw_about, "AppExit": draw_exit, "GridClear": draw_grid_clear,
        "GridClearCell": draw_grid_clear_cell, "GridCompactView": draw_compact,
        "GridCompound": draw_compound, "GridCreate": draw_grid_create,
        "GridFlipHorizontal": draw_flip_horizontal, "GridFlipVertical": draw_flip_vertical,
        "GridMoveToTray": draw_move_to_tray, "GridResize": draw_grid_resize,
        "GridSelectImage": draw_select_image, "GridZoom_Bigger": draw_zoom_bigger,
        "GridZoom_Smaller": draw_zoom_smaller, "Help": draw_help, "ImageAdd": draw_image_add,
        "ImageOpen": draw_image_open, "ImageReload": draw_image_reload,
        "ImageRemove": draw_image_remove, "ImageRemoveAll": draw_image_remove_all,
        "ProjectNew": draw_project_new, "ProjectOpen": draw_project_open,
        "ProjectRecent": draw_project_recent, "ProjectSave": draw_project_save,
        "WebLocation": draw_web,
    }
    for name, draw in actions.items():
        action(name, draw)
    icon_mosaro()
    icon_hourglass()
    toolbar_handle()
    maker_logo()


if __name__ == "__main__":
    main()
