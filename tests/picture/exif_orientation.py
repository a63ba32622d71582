#!/usr/bin/env python3
# exif_orientation.py IN OUT N: writes IN (a JPEG) to OUT with an EXIF block holding one
# Orientation tag of value N right after the start-of-image marker; N "corrupt" writes
# a block whose directory lies far past its end.
import struct
import sys

src = open(sys.argv[1], 'rb').read()
corrupt = sys.argv[3] == 'corrupt'
orientation = 6 if corrupt else int(sys.argv[3])
ifd = 0x7FFFFFF0 if corrupt else 8
tiff = b'II*\x00' + struct.pack('<I', ifd) + struct.pack('<H', 1)
tiff += struct.pack('<HHII', 0x0112, 3, 1, orientation) + struct.pack('<I', 0)
app1 = b'Exif\x00\x00' + tiff
segment = b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1
assert src[:2] == b'\xff\xd8', 'not a JPEG'
open(sys.argv[2], 'wb').write(src[:2] + segment + src[2:])
