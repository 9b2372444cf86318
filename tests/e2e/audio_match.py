#!/usr/bin/env python3
"""Finds a recording inside a reference rendering, sample for sample.

usage: audio_match.py RECORDING REFERENCE [--volume V] [--after N] [--window W]

Both files are raw signed 16-bit little-endian mono (a 44-byte WAV header on the reference is
skipped). The reference is first scaled as the sound device scales it, s * V / 65535 truncated
toward zero (V = 65535 leaves it as it is). The first non-zero sample of the recording starts
a window of W samples that is looked up in the reference, from sample N on. From there the
recording is compared with the reference sample by sample until they differ.

Prints one JSON line:
  found         the window was found
  rec_start     recording sample where the match starts
  ref_start     reference sample it matches
  matched       samples equal from there on
  leading_noise non-zero samples of the recording before rec_start (always 0)
  trailing_noise non-zero samples of the recording after the match
  ref_first_sound first non-zero sample of the reference
"""
import json
import sys
from array import array


def read_samples(path):
    data = open(path, "rb").read()
    if data[:4] == b"RIFF" and data[8:12] == b"WAVE":
        data = data[44:]
    a = array("h")
    a.frombytes(data[: len(data) // 2 * 2])
    if sys.byteorder != "little":
        a.byteswap()
    return a


def scaled(s, v):
    p = s * v
    q = abs(p) // 65535
    return q if p >= 0 else -q


def first_nonzero(a, start=0):
    for i in range(start, len(a)):
        if a[i] != 0:
            return i
    return -1


def main(argv):
    args = argv[1:]
    opts = {"--volume": 65535, "--after": 0, "--window": 2048}
    pos = []
    i = 0
    while i < len(args):
        if args[i] in opts:
            opts[args[i]] = int(args[i + 1])
            i += 2
        else:
            pos.append(args[i])
            i += 1
    if len(pos) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    rec = read_samples(pos[0])
    ref = read_samples(pos[1])
    v = opts["--volume"]
    if v != 65535:
        ref = array("h", (scaled(s, v) for s in ref))
    result = {"found": False, "ref_first_sound": first_nonzero(ref)}
    c0 = first_nonzero(rec)
    if c0 < 0:
        print(json.dumps(result))
        return 0
    w = min(opts["--window"], len(rec) - c0)
    window = rec[c0 : c0 + w].tobytes()
    ref_bytes = ref.tobytes()
    q = ref_bytes.find(window, 2 * opts["--after"])
    while q >= 0 and q % 2:
        q = ref_bytes.find(window, q + 1)
    if q < 0:
        print(json.dumps(result))
        return 0
    q //= 2
    n = 0
    while c0 + n < len(rec) and q + n < len(ref) and rec[c0 + n] == ref[q + n]:
        n += 1
    tail = sum(1 for s in rec[c0 + n :] if s != 0)
    result.update(found=True, rec_start=c0, ref_start=q, matched=n, leading_noise=0,
                  trailing_noise=tail)
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
