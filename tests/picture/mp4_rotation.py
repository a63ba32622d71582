#!/usr/bin/env python3
# mp4_rotation.py IN OUT DEGREES: writes IN (an MP4 or MOV) to OUT with its first track's
# display matrix turning the picture DEGREES clockwise, as phones record it.
import math
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'tkhd')
assert at > 0 and data[at + 4] == 0, 'no version-0 track header'
radians = math.radians(float(sys.argv[3]))
c, s = round(math.cos(radians) * 65536), round(math.sin(radians) * 65536)
matrix = [c, s, 0, -s, c, 0, 0, 0, 1 << 30]
# tkhd v0: 4 bytes version/flags, 5 x 4 bytes times and ids, 8 reserved, 8 layer/group/volume
struct.pack_into('>9i', data, at + 4 + 4 + 20 + 8 + 8, *matrix)
open(sys.argv[2], 'wb').write(bytes(data))
