#include "util/json_find.h"

#include <array>
#include <cstdint>
#include <vector>

#include "util/json.h"

namespace pelk::json {

namespace {

// The reader's nesting limit, counted from where a read starts.
constexpr std::size_t kMaxDepth = 128;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}
bool is_number_byte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The reads that see the same bytes outside strings: every "{" and "[" they see there starts
// a read of its own, nested in the earlier ones, and a fault ends them all. Two such groups
// at most are alive at a time: a "{" inside the strings of one starts the other, and the two
// stay on opposite sides of every quote until one of them fails.
class Reads {
 public:
  bool alive() const { return frames_.size() > first_alive_; }
  std::size_t earliest_start() const { return frames_[first_alive_].start; }

  void start(std::size_t at, bool object) {
    frames_.clear();
    first_alive_ = 0;
    lex_ = Lex::Between;
    open(at, object);
  }

  // Takes the byte at at. Answers whether a container opened there; a read that ends with an
  // accepted value lowers best to its start.
  bool take(std::string_view text, std::size_t at, std::optional<std::size_t>& best) {
    char c = text[at];
    unsigned char u = static_cast<unsigned char>(c);
    switch (lex_) {
      case Lex::String:
        if (c == '"') {
          lex_ = Lex::Between;
          if (string_is_key_)
            frames_.back().state = State::AfterKey;
          else
            value_done();
        } else if (c == '\\') {
          lex_ = Lex::Escape;
        } else if (u < 0x20) {
          fault();
        } else if (u >= 0x80) {
          utf8_lead(u);
        }
        return false;
      case Lex::Utf8:
        if (u < utf8_low_ || u > utf8_high_) return fault();
        utf8_low_ = 0x80;
        utf8_high_ = 0xBF;
        if (--utf8_left_ == 0) lex_ = Lex::String;
        return false;
      case Lex::Escape:
        if (c == 'u') {
          begin_hex(Lex::Hex);
        } else if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
          lex_ = Lex::String;
        } else {
          fault();
        }
        return false;
      case Lex::Hex:
      case Lex::LowHex:
        if (!is_hex(c)) return fault();
        hex_value_ = hex_value_ * 16 + hex_digit(c);
        if (++hex_count_ < 4) return false;
        if (lex_ == Lex::LowHex) {
          if (hex_value_ < 0xDC00 || hex_value_ > 0xDFFF) return fault();
          lex_ = Lex::String;
        } else if (hex_value_ >= 0xDC00 && hex_value_ <= 0xDFFF) {
          fault();
        } else {
          lex_ = hex_value_ >= 0xD800 && hex_value_ <= 0xDBFF ? Lex::LowBackslash : Lex::String;
        }
        return false;
      case Lex::LowBackslash:
        if (c != '\\') return fault();
        lex_ = Lex::LowU;
        return false;
      case Lex::LowU:
        if (c != 'u') return fault();
        begin_hex(Lex::LowHex);
        return false;
      case Lex::Literal:
        if (c != literal_[literal_at_]) return fault();
        if (literal_[++literal_at_] == '\0') {
          lex_ = Lex::Between;
          value_done();
        }
        return false;
      case Lex::Number: {
        if (is_number_byte(c)) return false;
        // The reader reads the number's text the same way whatever surrounds it.
        std::string_view number = text.substr(number_start_, at - number_start_);
        std::size_t consumed = 0;
        if (!parse_leading_value(number, &consumed) || consumed != number.size()) return fault();
        lex_ = Lex::Between;
        value_done();
        return between(c, at, best);
      }
      case Lex::Between: return between(c, at, best);
    }
    return false;
  }

 private:
  enum class State : std::uint8_t { AfterOpen, AfterComma, AfterKey, AfterColon, AfterItem };
  enum class Lex : std::uint8_t { Between, String, Utf8, Escape, Hex, LowBackslash, LowU, LowHex, Number, Literal };

  struct Frame {
    std::size_t start;
    bool object;
    State state = State::AfterOpen;
    bool has_items = false;
    bool all_objects = true;
  };

  bool fault() {
    frames_.clear();
    first_alive_ = 0;
    return false;
  }

  void open(std::size_t at, bool object) {
    // The reads that began too far out fail here, as the reader's nesting limit makes them.
    if (frames_.size() - first_alive_ >= kMaxDepth) first_alive_ = frames_.size() - kMaxDepth + 1;
    frames_.push_back(Frame{at, object});
  }

  void begin_hex(Lex lex) {
    lex_ = lex;
    hex_count_ = 0;
    hex_value_ = 0;
  }

  void utf8_lead(unsigned char u) {
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (u >= 0xC2 && u <= 0xDF) {
      utf8_left_ = 1;
    } else if (u >= 0xE0 && u <= 0xEF) {
      utf8_left_ = 2;
      if (u == 0xE0) utf8_low_ = 0xA0;
      if (u == 0xED) utf8_high_ = 0x9F;
    } else if (u >= 0xF0 && u <= 0xF4) {
      utf8_left_ = 3;
      if (u == 0xF0) utf8_low_ = 0x90;
      if (u == 0xF4) utf8_high_ = 0x8F;
    } else {
      fault();
      return;
    }
    lex_ = Lex::Utf8;
  }

  void value_done() { frames_.back().state = State::AfterItem; }

  bool begin_value(char c, std::size_t at) {
    Frame& frame = frames_.back();
    if (!frame.object) {
      frame.has_items = true;
      frame.all_objects = frame.all_objects && c == '{';
    }
    if (c == '{' || c == '[') {
      open(at, c == '{');
      return true;
    }
    if (c == '"') {
      lex_ = Lex::String;
      string_is_key_ = false;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      lex_ = Lex::Number;
      number_start_ = at;
    } else if (c == 't' || c == 'f' || c == 'n') {
      lex_ = Lex::Literal;
      literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
      literal_at_ = 1;
    } else {
      fault();
    }
    return false;
  }

  void close(std::optional<std::size_t>& best) {
    const Frame& frame = frames_.back();
    bool accepted = frame.object || (frame.has_items && frame.all_objects);
    if (accepted && (!best || frame.start < *best)) best = frame.start;
    frames_.pop_back();
    if (alive()) value_done();
  }

  bool between(char c, std::size_t at, std::optional<std::size_t>& best) {
    if (is_blank(c)) return false;
    Frame& frame = frames_.back();
    switch (frame.state) {
      case State::AfterOpen:
        if (c == (frame.object ? '}' : ']')) {
          close(best);
          return false;
        }
        [[fallthrough]];
      case State::AfterComma:
        if (!frame.object) return begin_value(c, at);
        if (c != '"') return fault();
        lex_ = Lex::String;
        string_is_key_ = true;
        return false;
      case State::AfterKey:
        if (c != ':') return fault();
        frame.state = State::AfterColon;
        return false;
      case State::AfterColon: return begin_value(c, at);
      case State::AfterItem:
        if (c == ',') {
          frame.state = State::AfterComma;
        } else if (c == (frame.object ? '}' : ']')) {
          close(best);
        } else {
          fault();
        }
        return false;
    }
    return false;
  }

  std::vector<Frame> frames_;
  // frames_ below it belong to reads that already failed.
  std::size_t first_alive_ = 0;
  Lex lex_ = Lex::Between;
  bool string_is_key_ = false;
  unsigned utf8_left_ = 0, utf8_low_ = 0x80, utf8_high_ = 0xBF;
  unsigned hex_count_ = 0, hex_value_ = 0;
  std::size_t number_start_ = 0;
  const char* literal_ = "";
  std::size_t literal_at_ = 0;
};

}  // namespace

std::optional<std::size_t> find_object_value(std::string_view text) {
  std::array<Reads, 2> groups;
  std::optional<std::size_t> best;
  for (std::size_t at = 0; at < text.size(); ++at) {
    bool opened = false;
    for (auto& group : groups)
      if (group.alive() && group.take(text, at, best)) opened = true;
    if (!opened && (text[at] == '{' || text[at] == '[')) {
      for (auto& group : groups)
        if (!group.alive()) {
          group.start(at, text[at] == '{');
          break;
        }
    }
    // A read that began later cannot come first.
    if (best) {
      bool earlier_alive = false;
      for (const auto& group : groups)
        if (group.alive() && group.earliest_start() < *best) earlier_alive = true;
      if (!earlier_alive) return best;
    }
  }
  return best;
}

}  // namespace pelk::json
