/*
 * Turns a quiz's events into compact binary messages and back, and checks that those read make a
 * possible sequence. A message is a kind byte, the event's number in four bytes and then the
 * fields of that kind, so encode and decode must list the same fields in the same order.
 * EventReader::read runs three steps: the kind, the form of the message by itself (decode), and
 * its place after the earlier ones (follows). The reader keeps state between calls, so each quiz
 * process needs its own, fed in the order of sending.
 */
#include "aula/event_message.h"

#include <algorithm>

#include "console/cp437.h"
#include "gift/bank.h"

namespace aula {

namespace {

using namespace resultados;

// Texts of a screen are short: a statement is two lines of 42 characters, of up to three bytes each.
constexpr std::size_t longest_text = 512;
// Bounds for what is read. A day is 86,400,000 ms, well under the largest u32, so a longer time
// that the writer clamps to 4,294,967,295 is still refused on arrival.
constexpr int most_tries = 100;
constexpr int most_questions = 10'000;
constexpr std::int64_t longest_millis = 24 * 60 * 60 * 1000;

// Builds a message by appending, so the order of the calls is the order on the wire. done moves
// the bytes out and ends the object's use.
class Out {
  public:
    explicit Out(EventKind kind, std::int64_t number) {
        bytes_ += static_cast<char>(kind);
        number_of(static_cast<std::uint64_t>(number), 4);
    }
    // Keeps the low byte with no clamp, unlike u16 and u32, so the value must already be from 0 to
    // 255: 256 would go out as 0.
    Out& u8(int value) { return number_of(static_cast<std::uint64_t>(value), 1); }
    // Out of range goes to the nearest end: 70,000 is sent as 65,535 and -1 as 0.
    Out& u16(int value) { return number_of(static_cast<std::uint64_t>(std::clamp(value, 0, 0xFFFF)), 2); }
    Out& u32(std::int64_t value) {
        return number_of(static_cast<std::uint64_t>(std::clamp<std::int64_t>(value, 0, 0xFFFFFFFF)), 4);
    }
    Out& text(const std::string& value) {
        const std::string_view kept = std::string_view(value).substr(0, longest_text);
        u16(static_cast<int>(kept.size()));
        bytes_ += kept;
        return *this;
    }
    std::string done() { return std::move(bytes_); }

  private:
    // Lowest byte first, whatever the machine's own order: 300 in two bytes is 0x2C, 0x01.
    // In::number puts them together the same way.
    Out& number_of(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }
    std::string bytes_;
};

// Reads a message front to back; any read past its end, or a text that is not one, spoils it.
class In {
  public:
    explicit In(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t number(int size) {
        if (at_ + static_cast<std::size_t>(size) > bytes_.size()) return spoil();
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_++])) << (8 * i);
        return static_cast<std::int64_t>(value);
    }
    int u8() { return static_cast<int>(number(1)); }
    int u16() { return static_cast<int>(number(2)); }
    std::int64_t u32() { return number(4); }
    std::string text() {
        const auto size = static_cast<std::size_t>(u16());
        if (!good_ || size > longest_text || at_ + size > bytes_.size()) return spoil(), std::string();
        const std::string_view value = bytes_.substr(at_, size);
        at_ += size;
        for (std::size_t k = 0; k < value.size();) {
            const std::size_t length = console::utf8_length_at(value, k);
            // Control bytes are refused along with malformed characters, so a text with a line
            // break or a tab spoils the whole message.
            if (length == 0 || static_cast<unsigned char>(value[k]) < 0x20 || value[k] == 0x7F)
                return spoil(), std::string();
            k += length;
        }
        return std::string(value);
    }
    // Read whole, and nothing after.
    bool good() const { return good_ && at_ == bytes_.size(); }

  private:
    // Moving to the end makes every later read fail too and give 0 or an empty text. That lets
    // decode read all its fields in a row and ask good once at the end.
    std::int64_t spoil() {
        good_ = false;
        at_ = bytes_.size();
        return 0;
    }
    std::string_view bytes_;
    std::size_t at_ = 1;  // past the kind
    bool good_ = true;
};

std::optional<std::string> encode(std::int64_t number, UnixMillis, const QuestionShown& q) {
    Out out(EventKind::question, number);
    out.u8(q.right).u8(static_cast<int>(q.options.size())).text(q.category).text(q.topic).text(q.text);
    for (const std::string& option : q.options) out.text(option);
    return out.done();
}
std::optional<std::string> encode(std::int64_t number, UnixMillis, const Answered& a) {
    return Out(EventKind::answer, number)
        .u32(a.shown)
        .u8(a.option)
        .u8(a.right)
        .u8(a.attempt)
        .u32(a.millis)
        .done();
}
std::optional<std::string> encode(std::int64_t number, UnixMillis, const Skipped& s) {
    return Out(EventKind::skip, number).u32(s.shown).u32(s.millis).done();
}
// The topic's start goes as the time elapsed since it, not as a moment, so the reader can place it
// on its own clock.
std::optional<std::string> encode(std::int64_t number, UnixMillis at, const TopicDone& t) {
    return Out(EventKind::topic, number)
        .u16(t.errors)
        .u16(t.skips)
        .u16(t.first_try)
        .u16(t.questions)
        .u32(at - t.started)
        .text(t.category)
        .text(t.topic)
        .done();
}
// These two send nothing, but std::visit in event_message needs an overload for every kind of
// event the variant holds.
std::optional<std::string> encode(std::int64_t, UnixMillis, const ClassStarted&) { return std::nullopt; }
std::optional<std::string> encode(std::int64_t, UnixMillis, const Joined&) { return std::nullopt; }

// The message must not be empty, as its first byte is read unchecked; read makes sure of it with
// is_event_message. The event's own time is left unset here.
std::optional<Event> decode(std::string_view message, UnixMillis now) {
    In in(message);
    Event event;
    event.id.number = in.u32();
    switch (static_cast<EventKind>(message[0])) {
        case EventKind::question: {
            QuestionShown q;
            q.right = in.u8();
            const int count = in.u8();
            q.category = in.text();
            q.topic = in.text();
            q.text = in.text();
            // The count comes from the message, so the loop stops at gift::max_options whatever it
            // says; a count out of range is refused just below.
            for (int i = 0; i < count && i < gift::max_options; ++i) q.options.push_back(in.text());
            // The right option is an index from 0, so with 4 options it can be 3 at most.
            if (count < gift::min_options || count > gift::max_options || q.right >= count || q.text.empty())
                return std::nullopt;
            event.what = std::move(q);
            break;
        }
        case EventKind::answer: {
            Answered a;
            a.shown = in.u32();
            a.option = in.u8();
            const int right = in.u8();
            a.right = right == 1;
            a.attempt = in.u8();
            a.millis = in.u32();
            // The flag has one spelling for each value: a byte of 2 or more is refused, not taken
            // as true.
            if (right > 1) return std::nullopt;
            event.what = a;
            break;
        }
        case EventKind::skip: {
            Skipped s;
            s.shown = in.u32();
            s.millis = in.u32();
            event.what = s;
            break;
        }
        case EventKind::topic: {
            TopicDone t;
            t.errors = in.u16();
            t.skips = in.u16();
            t.first_try = in.u16();
            t.questions = in.u16();
            const std::int64_t took = in.u32();
            t.category = in.text();
            t.topic = in.text();
            // The totals must fit the number of questions: 3 questions allow up to 3 skips and 300
            // errors.
            if (took > longest_millis || t.questions > most_questions || t.first_try > t.questions ||
                t.errors > most_tries * t.questions || t.skips > t.questions)
                return std::nullopt;
            // Counted back from the reader's now: a topic that took 5,000 ms and arrives at
            // 1,000,000 started at 995,000.
            t.started = now - took;
            event.what = std::move(t);
            break;
        }
        default:
            return std::nullopt;
    }
    // Until this check the fields may be the zeros of a spoiled read. Bytes left over after the
    // last field are refused as well.
    if (!in.good()) return std::nullopt;
    return event;
}

}  // namespace

// Tests a range, so it holds only while the values of EventKind run without gaps from question to
// topic.
bool is_event_message(std::string_view message) {
    if (message.empty()) return false;
    const auto kind = static_cast<std::uint8_t>(message[0]);
    return kind >= static_cast<std::uint8_t>(EventKind::question) &&
           kind <= static_cast<std::uint8_t>(EventKind::topic);
}

std::optional<std::string> event_message(const Event& event) {
    return std::visit([&](const auto& what) { return encode(event.id.number, event.at, what); }, event.what);
}

EventReader::Read EventReader::read(std::string_view message, UnixMillis now) {
    if (!is_event_message(message)) return {std::nullopt, "no es un suceso"};
    std::optional<Event> event = decode(message, now);
    if (!event) return {std::nullopt, "suceso mal formado"};
    if (std::string problem = follows(*event); !problem.empty()) return {std::nullopt, std::move(problem)};
    return {std::move(event), {}};
}

// Returns why the event cannot come next, or an empty string once it is accepted. A refused event
// changes no state, so the same number is still the one expected; the first is 1.
std::string EventReader::follows(const Event& event) {
    if (event.id.number != last_ + 1) return "suceso fuera de orden";
    // An answer or a skip names its question by that question's event number: after question 5,
    // event 6 must carry 5. A question already skipped or answered rightly is closed and takes no
    // more.
    const auto about_shown = [&](std::int64_t shown, std::int64_t millis) -> std::string {
        if (!open_ || shown != shown_) return "respuesta a una pregunta que no está en pantalla";
        if (millis > longest_millis) return "tiempo de respuesta imposible";
        return {};
    };
    std::string problem;
    if (const auto* q = std::get_if<QuestionShown>(&event.what)) {
        shown_ = event.id.number;
        options_ = static_cast<int>(q->options.size());
        right_ = q->right;
        tries_ = 0;
        open_ = true;
    } else if (const auto* a = std::get_if<Answered>(&event.what)) {
        problem = about_shown(a->shown, a->millis);
        // The right flag is worked out again from the question as shown: if its right option is 2,
        // an answer of 2 marked wrong is refused, and so is a 1 marked right. Attempts must go up
        // one by one.
        if (problem.empty() && (a->option >= options_ || a->right != (a->option == right_) ||
                                a->attempt != tries_ + 1 || a->attempt > most_tries))
            problem = "respuesta que la pregunta no admite";
        if (problem.empty()) {
            ++tries_;
            // A wrong answer leaves the question open for another try.
            open_ = !a->right;
        }
    } else if (const auto* s = std::get_if<Skipped>(&event.what)) {
        problem = about_shown(s->shown, s->millis);
        if (problem.empty()) open_ = false;
    } else {
        open_ = false;
    }
    if (problem.empty()) last_ = event.id.number;
    return problem;
}

}  // namespace aula
