"""Minimal Standard MIDI File (format 1) writer for the song composer.

Only what our compositions need: notes, program/controller changes and the
few meta events the content reader understands (track name, tempo, time
signature, key signature, marker, end of track). Meta payloads stay below 128
bytes because the game's reader takes the meta length as one byte.
"""

import struct

PPQ = 480  # ticks per quarter note

# Order of events that share a tick: metas first, then set-up messages, then
# note-offs before note-ons so a repeated key never overlaps itself.
_ORDER_META, _ORDER_SETUP, _ORDER_OFF, _ORDER_ON = 0, 1, 2, 3


def _vlq(value):
    if value < 0:
        raise ValueError("negative delta time")
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    if len(out) > 4:
        raise ValueError("delta time too large for a MIDI file")
    return bytes(reversed(out))


class Track:
    def __init__(self, name):
        self.name = name
        self.events = []  # (tick, order, seq, bytes)
        self._seq = 0
        self.end_tick = 0
        self.meta(0, 0x03, name.encode("utf-8"))

    def _add(self, tick, order, data):
        if tick < 0:
            raise ValueError("event before the start of the song")
        self.events.append((int(tick), order, self._seq, bytes(data)))
        self._seq += 1

    def meta(self, tick, kind, payload):
        if len(payload) > 127:
            raise ValueError("meta event longer than 127 bytes")
        self._add(tick, _ORDER_META, bytes([0xFF, kind, len(payload)]) + payload)

    def tempo(self, tick, mpqn):
        self.meta(tick, 0x51, mpqn.to_bytes(3, "big"))

    def time_signature(self, tick, num, den_pow2):
        self.meta(tick, 0x58, bytes([num, den_pow2, 24, 8]))

    def key_signature(self, tick, sharps, minor):
        self.meta(tick, 0x59, struct.pack("bB", sharps, 1 if minor else 0))

    def marker(self, tick, text):
        self.meta(tick, 0x06, text.encode("utf-8"))

    def program(self, tick, channel, program):
        self._add(tick, _ORDER_SETUP, bytes([0xC0 | channel, program]))

    def controller(self, tick, channel, number, value):
        self._add(tick, _ORDER_SETUP, bytes([0xB0 | channel, number, value]))

    def note(self, tick, length, channel, key, velocity):
        if not 0 <= key <= 127 or not 1 <= velocity <= 127 or length <= 0:
            raise ValueError(f"bad note key={key} vel={velocity} len={length}")
        self._add(tick, _ORDER_ON, bytes([0x90 | channel, key, velocity]))
        self._add(tick + length, _ORDER_OFF, bytes([0x80 | channel, key, 0x40]))
        self.end_tick = max(self.end_tick, tick + length)

    def notes(self):
        """(start tick, length, key) of every note, in start order."""
        starts, out = {}, []
        for tick, order, seq, data in sorted(self.events):
            kind = data[0] & 0xF0
            if kind == 0x90:
                starts.setdefault(data[1], []).append(tick)
            elif kind == 0x80:
                start = starts[data[1]].pop(0)
                out.append((start, tick - start, data[1]))
        return sorted(out)

    def to_bytes(self, end_tick):
        body = bytearray()
        last = 0
        for tick, _order, _seq, data in sorted(self.events):
            body += _vlq(tick - last) + data
            last = tick
        body += _vlq(max(0, end_tick - last)) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def write(path, tracks, end_tick):
    """Writes a format-1 file; every track ends at `end_tick` so renderers keep the tail."""
    data = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ)
    data += b"".join(t.to_bytes(end_tick) for t in tracks)
    with open(path, "wb") as f:
        f.write(data)
    return data
