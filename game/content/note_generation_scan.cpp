// The notes of a note scan: the tracks' events merged by tick and walked, cut by tick into parts
// that are merged, walked and turned into notes or text on threads of their own.
//
// Note-offs close the newest open note of their key, so a part walked alone cannot close what
// was opened before it. It writes such a note-off as pending, in its place, and keeps what it
// leaves open; a pass over the parts in order then closes the pending ones, or drops those that
// close nothing, as one walk from the start would.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "game/content/note_generation.h"
#include "game/content/note_generation_internal.h"

namespace Belvoric::Data {
namespace {

using Synth::BinaryContent::NoteEvents;
using Synth::BinaryContent::PackedNotes;
template <class T>
using Uninit = Synth::BinaryContent::detail::UninitAllocator<T>;

// Files of fewer note events than this are walked in one part, on the calling thread.
constexpr std::size_t kPartedWalk = std::size_t{1} << 16;
constexpr std::size_t kMaxThreads = 8;

// A note as a part closes it: start is the note-on's tick << 8 | key; end the note-off's tick.
struct ClosedNote {
    std::uint64_t start;
    std::uint64_t end;
};
constexpr std::uint64_t kPending = std::uint64_t{1} << 63;  // | key: what it closes is in an earlier part
constexpr std::uint64_t kDropped = ~std::uint64_t{0};       // a pending note-off that closed nothing

// Text grown as it is written, with room for one more number at all times.
class Text {
public:
    // Made in `region` while it has room, then in memory of its own.
    Text(std::span<char> region, std::size_t expect) : expect_(expect) {
        if (region.size() > kBeatTimeRoom + 1) {
            base_ = region.data();
            capacity_ = region.size();
        } else {
            grow();
        }
    }
    char* room() {
        if (capacity_ - size_ < kBeatTimeRoom + 1) [[unlikely]] grow();
        return base_ + size_;
    }
    void setEnd(char* end) { size_ = static_cast<std::size_t>(end - base_); }
    std::size_t size() const { return size_; }
    std::string_view view(std::size_t from, std::size_t to) const { return {base_ + from, to - from}; }

    // '#' and the number.
    void add(float seconds) {
        char* p = room();
        *p = '#';
        setEnd(writeBeatTime(seconds, p + 1));
    }

private:
    void grow() {
        const std::size_t capacity = capacity_ + std::max(capacity_, expect_) + kBeatTimeRoom + 1;
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size_ != 0) std::memcpy(bigger.get(), base_, size_);
        own_ = std::move(bigger);
        base_ = own_.get();
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> own_;
    char* base_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0, expect_;
};

// A note-off whose note-on is in an earlier part, where it stands in the part's notes or text.
struct Hole {
    std::size_t at;
    std::uint64_t start;  // kPending | key until resolved; then as ClosedNote::start, or kDropped
};

struct Part {
    std::vector<ClosedNote, Uninit<ClosedNote>> notes;  // as walked, for the note list
    std::optional<Text> text;                           // as walked, for the beat string
    std::vector<Hole> holes;
    std::vector<std::uint64_t> open;  // left open, tick << 8 | key: by key, oldest first
    std::size_t walked = 0;           // notes and holes
    std::size_t kept = 0;             // notes, holes resolved
    std::size_t first = 0;            // position of the part's first note in the whole list
};

float secondsOf(std::uint64_t start, float secondsPerTick) {
    return static_cast<float>(static_cast<std::int64_t>(start >> 8)) * secondsPerTick;
}

// Where a part's walk puts its notes: in the part's array, or as text through a small buffer.
struct ToArray {
    static void prepare(Part& part, std::size_t events, std::span<char>) {
        part.notes.resize(events + 1);  // at most one note per event, and the one written past the end
    }
    static ClosedNote* begin(Part& part) { return part.notes.data(); }
    static ClosedNote* limit(Part& part) { return part.notes.data() + part.notes.size(); }
    static ClosedNote* flush(Part&, ClosedNote* next, float) { return next; }  // never full
    static void finish(Part& part, ClosedNote* next, float) {
        part.walked = static_cast<std::size_t>(next - part.notes.data());
        part.notes.resize(part.walked);
    }
};

struct ToText {
    static constexpr std::size_t kBatch = 512;
    std::array<ClosedNote, kBatch + 1> batch;

    void prepare(Part& part, std::size_t events, std::span<char> region) { part.text.emplace(region, events / 2 * 10); }
    ClosedNote* begin(Part&) { return batch.data(); }
    ClosedNote* limit(Part&) { return batch.data() + kBatch; }
    std::size_t holesPlaced = 0;

    ClosedNote* flush(Part& part, ClosedNote* next, float secondsPerTick) {
        Text& text = *part.text;
        part.walked += static_cast<std::size_t>(next - batch.data());
        for (const ClosedNote* n = batch.data(); n != next; ++n) {
            if ((n->start & kPending) != 0) [[unlikely]] {
                part.holes[holesPlaced++].at = text.size();
                continue;
            }
            text.add(secondsOf(n->start, secondsPerTick));
        }
        return batch.data();
    }
    void finish(Part& part, ClosedNote* next, float secondsPerTick) { flush(part, next, secondsPerTick); }
};

// The walk of one part, with an empty stack of open notes per key.
template <class Out>
struct PartWalk {
    Out out;
    Part* part = nullptr;
    ClosedNote* begin = nullptr;
    ClosedNote* next = nullptr;
    ClosedNote* limit = nullptr;
    float secondsPerTick = 0;
    bool first = false;  // the first part: nothing is open before it
    std::array<std::uint32_t, 256> depth{};
    std::array<std::uint64_t, 256 * detail::kOpenSlots> slots{};  // per key, ticks of the open note-ons
    std::array<std::vector<std::uint64_t>, 256> spill;  // deeper open notes, rarely any

    void start(Part& p, std::size_t events, std::span<char> region) {
        part = &p;
        out.prepare(p, events, region);
        begin = next = out.begin(p);
        limit = out.limit(p);
    }

    // Note-ons and note-offs alternate without a pattern, so this selects rather than
    // branches: every event writes the slot above its key's stack and a note at `next`,
    // which only a note-off that closes an open note keeps.
    [[gnu::always_inline]] void note(std::uint64_t v) {
        const std::uint32_t key = static_cast<std::uint32_t>(v >> 1) & 0xFF;
        const std::uint64_t tick = v >> 9;
        const std::uint32_t on = static_cast<std::uint32_t>(v & 1);
        const std::uint32_t d = depth[key];
        if (d < detail::kOpenSlots) [[likely]] {
            std::uint64_t* stack = &slots[std::size_t{key} * detail::kOpenSlots];
            const std::uint32_t closes = (on ^ 1) & static_cast<std::uint32_t>(d != 0);
            const std::uint64_t start = stack[(d - 1) & (detail::kOpenSlots - 1)];  // read before the write
            stack[d] = tick;  // above the stack: a push keeps it, anything else ignores it
            depth[key] = d + on - closes;
            *next = ClosedNote{start << 8 | key, tick};
            next += closes;
            if ((on | d) == 0) [[unlikely]] unmatched(key, tick);
        } else {
            deep(key, tick, on);
        }
        if (next == limit) [[unlikely]] flush();
    }

    // What is rare stays out of the merge loop.
    [[gnu::noinline]] void flush() { next = out.flush(*part, next, secondsPerTick); }

    // A note-off with nothing open in the part: in the first, it closes nothing.
    [[gnu::noinline]] void unmatched(std::uint32_t key, std::uint64_t tick) {
        if (first) return;
        part->holes.push_back(Hole{static_cast<std::size_t>(next - begin), kPending | key});
        *next++ = ClosedNote{kPending | key, tick};
    }

    // A key with all its table slots open.
    [[gnu::noinline]] void deep(std::uint32_t key, std::uint64_t tick, std::uint32_t on) {
        std::uint64_t start = 0;
        const std::uint64_t* table = &slots[std::size_t{key} * detail::kOpenSlots];
        if (detail::deepNoteEvent(depth[key], table, spill[key], tick, on != 0, start))
            *next++ = ClosedNote{start << 8 | key, tick};
    }

    void finish() {
        out.finish(*part, next, secondsPerTick);
        for (std::uint32_t key = 0; key < 256; ++key) {
            const std::uint32_t d = depth[key];
            for (std::uint32_t i = 0; i < std::min(d, detail::kOpenSlots); ++i)
                part->open.push_back(slots[std::size_t{key} * detail::kOpenSlots + i] << 8 | key);
            for (std::uint64_t tick : spill[key]) part->open.push_back(tick << 8 | key);
        }
    }
};

// Runs work(i) for every i below n on up to `threads` threads, the caller's among them; the first
// failure is thrown once all have stopped.
template <class Work>
void forEachPart(std::size_t n, std::size_t threads, Work&& work) {
    threads = std::min(threads, n);
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors(n);
    auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
    } catch (const std::system_error&) {
        // Fewer threads, then: the ones running take the rest.
    }
    run();
    for (auto& t : pool) t.join();
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

std::size_t threadsFor(std::size_t parts) {
    return std::min<std::size_t>({kMaxThreads, std::max(1u, std::thread::hardware_concurrency()), parts});
}

// Tick bounds of `parts` parts holding about as many events each: part r has the ticks in
// [bounds[r], bounds[r + 1]). A tick is never split, so the merged order within it holds.
std::vector<std::uint64_t> partBounds(const std::vector<PackedNotes>& tracks, std::size_t total, std::size_t parts) {
    std::vector<std::uint64_t> sample;
    const std::size_t step = std::max<std::size_t>(1, total / (parts * 256));
    for (const auto& t : tracks)
        for (std::size_t i = step / 2; i < t.size(); i += step) sample.push_back(t[i] >> 9);
    std::sort(sample.begin(), sample.end());
    std::vector<std::uint64_t> bounds{0};
    for (std::size_t r = 1; r < parts; ++r) bounds.push_back(sample.empty() ? 0 : sample[sample.size() * r / parts]);
    bounds.push_back(~std::uint64_t{0});
    return bounds;
}

// The scan's notes in parts, walked into `Out`, note-offs of earlier note-ons resolved.
// Text goes into `scratch` where it fits, an even share of it to each part.
template <class Out>
std::vector<Part> walkParts(const NoteEvents& events, std::size_t wantedParts, float secondsPerTick,
                            std::span<char> scratch = {}) {
    const auto& tracks = events.tracks;
    std::size_t total = 0;
    for (const auto& t : tracks) total += t.size();
    const std::size_t parts = wantedParts != 0 ? wantedParts : total < kPartedWalk ? 1 : threadsFor(kMaxThreads);
    const std::vector<std::uint64_t> bounds = partBounds(tracks, total, parts);

    std::vector<Part> out(parts);
    forEachPart(parts, threadsFor(parts), [&](std::size_t r) {
        // Each track's events with ticks in the part's bounds.
        std::vector<std::span<const std::uint64_t>> slices(tracks.size());
        std::size_t n = 0;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            auto below = [](std::uint64_t tick) { return [tick](std::uint64_t v) { return (v >> 9) < tick; }; };
            const std::uint64_t* end = tracks[t].data() + tracks[t].size();
            const std::uint64_t* from = std::partition_point(tracks[t].data(), end, below(bounds[r]));
            const std::uint64_t* to = std::partition_point(from, end, below(bounds[r + 1]));
            slices[t] = {from, to};
            n += slices[t].size();
        }
        auto walk = std::make_unique<PartWalk<Out>>();  // about 30 KB of tables: off the stack
        walk->secondsPerTick = secondsPerTick;
        walk->first = r == 0;
        const std::size_t share = scratch.size() / parts;
        walk->start(out[r], n, scratch.subspan(share * r, share));
        auto note = [w = walk.get()](std::uint64_t v) { w->note(v); };
        if (slices.size() == 1) {
            for (std::uint64_t v : slices[0]) note(v);
        } else if (slices.size() > 1) {
            Synth::BinaryContent::detail::mergeByTick(
                slices.size(), [&](std::size_t t) -> std::span<const std::uint64_t>& { return slices[t]; },
                [](std::uint64_t v) { return v >> 9; }, note);
        }
        walk->finish();
    });

    // What is open before each part, by key, newest last: the part's pending note-offs close it
    // in order, and what the part leaves open goes on top.
    std::array<std::vector<std::uint64_t>, 256> open;
    std::size_t first = 0;
    for (Part& part : out) {
        std::size_t dropped = 0;
        for (Hole& hole : part.holes) {
            auto& stack = open[hole.start & 0xFF];
            if (stack.empty()) {
                hole.start = kDropped;
                ++dropped;
            } else {
                hole.start = stack.back();
                stack.pop_back();
            }
        }
        for (std::uint64_t v : part.open) open[v & 0xFF].push_back(v);
        part.kept = part.walked - dropped;
        part.first = first;
        first += part.kept;
    }
    return out;
}

std::size_t noteCount(const std::vector<Part>& parts) {
    return parts.empty() ? 0 : parts.back().first + parts.back().kept;
}

}  // namespace

NoteScan::NoteScan(std::span<const std::uint8_t> midi, std::int32_t difficulty)
    : difficulty_(difficulty),
      events_(Synth::BinaryContent::BinaryContentFile::scanNoteEvents(midi, detail::bandKeys(difficulty))) {}

float NoteScan::secondsPerTick() const {
    return detail::secondsPerTickOf(events_.firstTempo.value_or(500000), events_.header.deltaTicksPerQuarterNote);
}

namespace {

// Calls add(note) for each kept note of the part, in order, with its position in the list.
template <class Add>
void eachNote(const Part& part, float secondsPerTick, Add&& add) {
    std::int32_t order = static_cast<std::int32_t>(part.first);
    auto hole = part.holes.begin();
    for (std::size_t i = 0; i < part.notes.size(); ++i) {
        std::uint64_t start = part.notes[i].start;
        if ((start & kPending) != 0) [[unlikely]] {
            start = (hole++)->start;
            if (start == kDropped) continue;
        }
        add(detail::makeNote(static_cast<std::uint8_t>(start), start >> 8, part.notes[i].end, secondsPerTick, order++));
    }
}

}  // namespace

NoteList NoteScan::notes() const {
    const float secondsPerTick = this->secondsPerTick();  // checked before anything is made
    const std::vector<Part> parts = walkParts<ToArray>(events_, parts_, secondsPerTick);
    NoteList notes(noteCount(parts));
    forEachPart(parts.size(), threadsFor(parts.size()), [&](std::size_t r) {
        NoteData* out = notes.data() + parts[r].first;
        eachNote(parts[r], secondsPerTick, [&](const NoteData& n) { *out++ = n; });
    });
    return notes;
}

void NoteScan::notes(const NoteChunkFn& onNotes) const {
    constexpr std::size_t kPiece = 4096;
    const float secondsPerTick = this->secondsPerTick();
    const std::vector<Part> parts = walkParts<ToArray>(events_, parts_, secondsPerTick);
    std::vector<NoteData> piece;
    piece.reserve(kPiece);
    for (const Part& part : parts) {
        eachNote(part, secondsPerTick, [&](const NoteData& n) {
            piece.push_back(n);
            if (piece.size() == kPiece) {
                onNotes(piece);
                piece.clear();
            }
        });
    }
    if (!piece.empty()) onNotes(piece);
}

void writeBeatString(const NoteScan& scan, const std::function<void(std::string_view)>& write,
                     std::span<std::uint8_t> scratch) {
    const float secondsPerTick = scan.secondsPerTick();
    const std::vector<Part> parts = walkParts<ToText>(
        scan.events_, scan.parts_, secondsPerTick, {reinterpret_cast<char*>(scratch.data()), scratch.size()});
    // Every number follows a '#', but the first of all.
    bool first = true;
    auto put = [&](std::string_view piece) {
        if (piece.empty()) return;
        if (first) piece.remove_prefix(1);
        first = false;
        if (!piece.empty()) write(piece);
    };
    for (const Part& part : parts) {
        std::size_t from = 0;
        for (const Hole& hole : part.holes) {
            put(part.text->view(from, hole.at));
            from = hole.at;
            if (hole.start != kDropped) {
                Text one({}, 0);
                one.add(secondsOf(hole.start, secondsPerTick));
                put(one.view(0, one.size()));
            }
        }
        put(part.text->view(from, part.text->size()));
    }
}

}  // namespace Belvoric::Data
