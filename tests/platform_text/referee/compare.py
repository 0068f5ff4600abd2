"""Compares what this layer and a real GDI drew for each case of quality_referee: per case, how
each side rasterized (bi-level, grey with its number of levels, sub-pixel), the share of inked
pixels (those not of the ground on either side) that differ, and the largest channel difference.

    compare.py OURS WINE [NAME ...]     (file prefixes as quality_referee wrote them,
                                        each ending in -dark, -light, -colour, -pale
                                        or -mixed)
"""
import sys

WIDTH, HEIGHT = 700, 64
QUALITIES = {0: "DEFAULT", 3: "NONANTIALIASED", 4: "ANTIALIASED", 5: "CLEARTYPE"}
SIZES = (7, 11, 16, 20, 40)


def load(path):
    data = open(path, "rb").read()
    return [tuple(data[i * 3:i * 3 + 3]) for i in range(WIDTH * HEIGHT)]


def kind(pixels, ground, ink):
    """bi-level, grey (with its number of levels) or sub-pixel. Sub-pixel coverage is told only for
    grey ink on a grey ground, by a pixel whose channels differ; in colour, smoothing that
    corrects each channel its own way looks the same."""
    inked = [p for p in pixels if p != ground]
    if not inked:
        return "nothing"
    neutral = ground[0] == ground[1] == ground[2] and ink[0] == ink[1] == ink[2]
    if neutral and any(p[0] != p[1] or p[1] != p[2] for p in inked):
        return "sub-pixel"
    levels = {p for p in inked if p != ink}
    return "bi-level" if not levels else "smoothed (%d levels)" % len(levels)


INKS = {"dark": (0, 0, 0), "light": (255, 255, 255), "colour": (40, 60, 200),
        "pale": (255, 150, 150), "mixed": (200, 30, 90)}


def main():
    ours_prefix, wine_prefix = sys.argv[1], sys.argv[2]
    names = sys.argv[3:]
    for name in names:
        for quality, quality_name in QUALITIES.items():
            for size in SIZES:
                case = "%s_q%d_s%d.rgb" % (name, quality, size)
                ours = load("%s/%s" % (ours_prefix, case))
                wine = load("%s/%s" % (wine_prefix, case))
                ground = max(set(ours), key=ours.count)
                ink = INKS[name.rsplit("-", 1)[1]]
                inked = [i for i in range(WIDTH * HEIGHT) if ours[i] != ground or wine[i] != ground]
                differing = [i for i in inked if ours[i] != wine[i]]
                largest = max((abs(a - b) for i in differing for a, b in zip(ours[i], wine[i])),
                              default=0)
                share = 100.0 * len(differing) / len(inked) if inked else 0.0
                print("%-12s %-15s %2d px  ours %-17s wine %-17s differing %5.1f%% of %5d, "
                      "largest %3d" % (name, quality_name, size, kind(ours, ground, ink),
                                       kind(wine, ground, ink), share, len(inked), largest))


main()
