"""32-bit float WAV files for the DAW test, with the standard library only.

    wav.py join OUT.wav IN.wav...            interleave mono files into one file
    wav.py compare EXPECTED.wav TOLERANCE ACTUAL.wav...
                                             compare a file with files whose channels, in order,
                                             are its channels (one file, or a mono file each)

compare prints the length and the largest difference of every channel and exits with code 1 when
a rate, a length or the number of channels differs or a difference exceeds the tolerance.
"""

import math
import struct
import sys

FLOAT_FORMAT = 3
EXTENSIBLE_FORMAT = 0xFFFE


class Wav:
    def __init__(self, channels, rate):
        self.channels = channels
        self.rate = rate

    def frames(self):
        return len(self.channels[0])


def read(path):
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"wav.py: {path} is not a WAV file")

    header, samples, offset = None, None, 12
    while offset + 8 <= len(data):
        chunk, size = data[offset:offset + 4], struct.unpack("<I", data[offset + 4:offset + 8])[0]
        body = data[offset + 8:offset + 8 + size]
        if chunk == b"fmt ":
            header = list(struct.unpack("<HHIIHH", body[:16]))
            # WAVE_FORMAT_EXTENSIBLE names the encoding in the first two bytes of its sub-format.
            if header[0] == EXTENSIBLE_FORMAT and len(body) >= 26:
                header[0] = struct.unpack("<H", body[24:26])[0]
        elif chunk == b"data":
            samples = body
        offset += 8 + size + (size & 1)

    if header is None or samples is None:
        sys.exit(f"wav.py: {path} has no format or no data")
    encoding, count, rate, _, _, bits = header
    if encoding != FLOAT_FORMAT or bits != 32:
        sys.exit(f"wav.py: {path} does not hold 32-bit float samples")

    interleaved = struct.unpack(f"<{len(samples) // 4}f", samples[:len(samples) // 4 * 4])
    return Wav([interleaved[c::count] for c in range(count)], rate)


def write(path, wav):
    count = len(wav.channels)
    interleaved = [sample for frame in zip(*wav.channels) for sample in frame]
    samples = struct.pack(f"<{len(interleaved)}f", *interleaved)
    header = struct.pack("<HHIIHH", FLOAT_FORMAT, count, wav.rate, wav.rate * 4 * count, 4 * count, 32)
    with open(path, "wb") as file:
        file.write(b"RIFF" + struct.pack("<I", 4 + 24 + 8 + len(samples)) + b"WAVE")
        file.write(b"fmt " + struct.pack("<I", len(header)) + header)
        file.write(b"data" + struct.pack("<I", len(samples)) + samples)


def join(out_path, in_paths):
    parts = [read(path) for path in in_paths]
    if any(len(part.channels) != 1 or part.rate != parts[0].rate or part.frames() != parts[0].frames() for part in parts):
        sys.exit("wav.py: join takes mono files of one length and rate")
    write(out_path, Wav([part.channels[0] for part in parts], parts[0].rate))


def compare(expected_path, tolerance, actual_paths):
    expected = read(expected_path)
    actual = []
    for path in actual_paths:
        wav = read(path)
        if wav.rate != expected.rate:
            print(f"{path} is at {wav.rate} Hz, {expected_path} at {expected.rate} Hz")
            return False
        actual += [(path, samples) for samples in wav.channels]
    if len(actual) != len(expected.channels):
        print(f"{expected_path} has {len(expected.channels)} channels, the files compared {len(actual)}")
        return False

    same = True
    for channel, (wanted, (path, got)) in enumerate(zip(expected.channels, actual)):
        if len(got) != len(wanted):
            print(f"channel {channel + 1}: {path} has {len(got)} frames, expected {len(wanted)}")
            same = False
            continue
        # A NaN compares false with everything, so it counts as an infinite difference.
        differences = (abs(a - b) for a, b in zip(wanted, got))
        frame, largest = max(enumerate(math.inf if d != d else d for d in differences),
                             key=lambda item: item[1], default=(0, 0.0))
        print(f"channel {channel + 1}: {len(wanted)} frames, largest difference {largest:.3g} at frame {frame}")
        same = same and largest <= tolerance
    return same


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "join":
        join(arguments[1], arguments[2:])
        return 0
    if len(arguments) >= 4 and arguments[0] == "compare":
        return 0 if compare(arguments[1], float(arguments[2]), arguments[3:]) else 1
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
