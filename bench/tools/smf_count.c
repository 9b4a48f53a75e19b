/* The libsmf side of the whole-process content figure: loads a plain MIDI file and prints its
 * note-on count. It exits without smf_delete, which is quadratic in the events of a track. */
#include <stdio.h>
#include <smf.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: smf_count FILE.mid\n");
        return 2;
    }
    smf_t* smf = smf_load(argv[1]);
    if (!smf) return 1;
    long n = 0;
    for (int ti = 1; ti <= smf->number_of_tracks; ++ti) {
        smf_track_t* track = smf_get_track_by_number(smf, ti);
        for (int ei = 1; ei <= track->number_of_events; ++ei) {
            const smf_event_t* e = smf_track_get_event_by_number(track, ei);
            if (e->midi_buffer_length >= 3 && (e->midi_buffer[0] & 0xF0) == 0x90 && e->midi_buffer[2] != 0) ++n;
        }
    }
    printf("%ld\n", n);
    return 0;
}
