/*
 * A JSON value type with a reader and writers. Value is a tagged union in which kind_ picks the
 * live member. destroy ends that member and leaves a null, while copy_from and move_from build a
 * member in place and expect a null to start from. The Parser walks a string_view with one
 * position, records the first error with its line and column, and caps both nesting depth and the
 * number of values. It can also keep each number's text so the writers print it back unchanged.
 * Objects are ordered lists of key and value pairs, so repeated keys survive until
 * without_repeated_keys is applied.
 */
#include "util/json.h"

#include "util/byte_words.h"
#include "util/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace pelk::json {

Value::Value(long long n) : kind_(Kind::Int), number_{} {
  // Non-negative numbers are unsigned, as the reader produces them, so that equal values
  // compare equal whichever way they were made.
  if (n >= 0) {
    // For example, Value(-5LL) is an Int holding -5, while Value(7LL) is a UInt holding 7, just
    // like a parsed 7.
    kind_ = Kind::UInt;
    number_.uint = static_cast<std::uint64_t>(n);
  } else {
    number_.sint = n;
  }
}

Value::Value(Array a) : kind_(Kind::Array), array_(std::move(a)) {}
Value::Value(Object o) : kind_(Kind::Object), object_(std::move(o)) {}

Value::Value(const Value& other) : bool_(false) { copy_from(other); }
Value::Value(Value&& other) noexcept : bool_(false) { move_from(other); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // other may live inside this value: copy it before letting go of what this holds.
    Value copy(other);
    destroy();
    move_from(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // other may live inside this value: take it out before letting go of what this holds.
    Value taken(std::move(other));
    destroy();
    move_from(taken);
  }
  return *this;
}

Value::~Value() { destroy(); }

// A number's only owned part is the text the reader may have kept, and deleting a null pointer
// does nothing. Leaving the value null afterwards meets the precondition of copy_from and
// move_from.
void Value::destroy() noexcept {
  switch (kind_) {
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float: delete number_.text; break;
    case Kind::String: string_.~basic_string(); break;
    case Kind::Array: array_.~Array(); break;
    case Kind::Object: object_.~Object(); break;
    default: break;
  }
  kind_ = Kind::Null;
  f32_ = false;
  bool_ = false;
}

// Both expect this to hold nothing (a null).
void Value::copy_from(const Value& other) {
  switch (other.kind_) {
    case Kind::Null: break;
    case Kind::Bool: bool_ = other.bool_; break;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
      number_ = other.number_;
      // The kept text is copied deeply, so each value owns and deletes its own.
      number_.text = other.number_.text ? new std::string(*other.number_.text) : nullptr;
      break;
    case Kind::String: new (&string_) std::string(other.string_); break;
    case Kind::Array: new (&array_) Array(other.array_); break;
    case Kind::Object: new (&object_) Object(other.object_); break;
  }
  kind_ = other.kind_;
  f32_ = other.f32_;
}

void Value::move_from(Value& other) noexcept {
  switch (other.kind_) {
    case Kind::Null: break;
    case Kind::Bool: bool_ = other.bool_; break;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
      number_ = other.number_;
      // The text pointer passes to this value and is cleared in other, so other's destroy on the
      // last line cannot delete it.
      other.number_.text = nullptr;
      break;
    case Kind::String: new (&string_) std::string(std::move(other.string_)); break;
    case Kind::Array: new (&array_) Array(std::move(other.array_)); break;
    case Kind::Object: new (&object_) Object(std::move(other.object_)); break;
  }
  kind_ = other.kind_;
  f32_ = other.f32_;
  // The source is left as a null, whatever kind it held before.
  other.destroy();
}

Value Value::float32(float f) {
  Value v(static_cast<double>(f));
  // The value is held as a double, and the flag makes append_float print the shortest float form.
  // For example, 0.1f is written as 0.1 instead of the longer expansion of its double value.
  v.f32_ = true;
  return v;
}

double Value::as_double() const {
  switch (kind_) {
    case Kind::Int: return static_cast<double>(number_.sint);
    case Kind::UInt: return static_cast<double>(number_.uint);
    case Kind::Float: return number_.real;
    // Any value that is not a number reads as 0.
    default: return 0;
  }
}

namespace {

// What an accessor of another kind answers.
template <typename T>
const T& empty_of() {
  // A static empty value lets each accessor return a reference whatever the kind. For example,
  // as_array on a string answers an empty array.
  static const T empty;
  return empty;
}

}  // namespace

const std::string& Value::as_string() const { return kind_ == Kind::String ? string_ : empty_of<std::string>(); }
const Array& Value::as_array() const { return kind_ == Kind::Array ? array_ : empty_of<Array>(); }
const Object& Value::as_object() const { return kind_ == Kind::Object ? object_ : empty_of<Object>(); }

const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  // The search runs from the back, so the last of any repeated keys wins. For {"a":1,"a":2},
  // find("a") answers 2, matching without_repeated_keys.
  for (auto it = object_.rbegin(); it != object_.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

Value& Value::set(std::string key, Value value) {
  // A value that is not an object is first replaced by an empty object, dropping what it held. The
  // key is appended without looking for one that is already there.
  if (kind_ != Kind::Object) *this = Value(Object{});
  object_.emplace_back(std::move(key), std::move(value));
  return *this;
}

Value& Value::push(Value value) {
  // As with set, a value that is not an array is replaced by an empty array first.
  if (kind_ != Kind::Array) *this = Value(Array{});
  array_.push_back(std::move(value));
  return *this;
}

bool Value::operator==(const Value& o) const {
  if (is_number() && o.is_number()) {
    // Numbers of different kinds never compare equal, so Int -1 is not equal to Float -1.0.
    // Because non-negative integers are always UInt, a 7 that was built and a 7 that was parsed
    // still match.
    if (kind_ == o.kind_) {
      if (kind_ == Kind::Int) return number_.sint == o.number_.sint;
      if (kind_ == Kind::UInt) return number_.uint == o.number_.uint;
      return number_.real == o.number_.real;
    }
    return false;
  }
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return bool_ == o.bool_;
    case Kind::String: return string_ == o.string_;
    case Kind::Array: return array_ == o.array_;
    case Kind::Object: return object_ == o.object_;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------
// Reader

namespace detail {

struct NumberTexts {
  // Attaches the source text to a number that number_value has just built.
  static void keep(Value& number, std::string_view text) { number.number_.text = new std::string(text); }
};

}  // namespace detail

namespace {

// This bounds the recursion of parse_array and parse_object. The top level is depth 0, so 128
// nested containers read and a 129th fails.
constexpr int kMaxDepth = 128;

class Parser {
 public:
  explicit Parser(std::string_view text, const ParseOptions& options = {})
      : text_(text), keep_number_text_(options.keep_number_text), values_left_(options.max_values) {}

  Result<Value> parse_document() {
    // Whitespace may come before and after the value, but nothing else may follow it.
    skip_ws();
    Value value;
    if (!parse_value(value, 0)) return fail(error_);
    skip_ws();
    if (pos_ < text_.size()) return peek_error("trailing characters");
    return value;
  }

  Result<Value> parse_leading(std::size_t* consumed) {
    // Unlike parse_document, no leading whitespace is skipped and anything after the value is left
    // alone. For "[1] rest", consumed becomes 3.
    Value value;
    if (!parse_value(value, 0)) return fail(error_);
    if (consumed) *consumed = pos_;
    return value;
  }

 private:
  // Positions: the column counts the bytes of the line consumed so far; an error at a byte
  // not yet consumed counts that byte too.
  Err error_at(std::string_view message, std::size_t consumed) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < consumed && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return Err{std::string(message) + " at line " + std::to_string(line) + " column " +
               std::to_string(column)};
  }
  Err peek_error(std::string_view message) const {
    // An error at a byte still to be read counts that byte too. At the end of the text, only what
    // was read is counted.
    return error_at(message, pos_ < text_.size() ? pos_ + 1 : pos_);
  }
  bool set_error(Err e) {
    error_ = std::move(e.text);
    return false;
  }
  bool peek_fail(std::string_view message) { return set_error(peek_error(message)); }
  bool eof_fail(std::string_view message) { return set_error(error_at(message, pos_)); }

  void skip_ws() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        ++pos_;
      else
        break;
    }
  }

  bool parse_value(Value& out, int depth) {
    if (pos_ >= text_.size()) return eof_fail("EOF while parsing a value");
    // Every value counts, nested ones included. With max_values 2, "[1,2]" spends one on the array
    // and one on 1, so 2 fails with "too many values".
    if (values_left_ == 0) return peek_fail("too many values");
    --values_left_;
    char c = text_[pos_];
    switch (c) {
      case 'n': return parse_literal("null", Value(), out);
      case 't': return parse_literal("true", Value(true), out);
      case 'f': return parse_literal("false", Value(false), out);
      case '"': {
        std::string s;
        if (!parse_string(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case '[': return parse_array(out, depth);
      case '{': return parse_object(out, depth);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return peek_fail("expected value");
    }
  }

  bool parse_literal(std::string_view word, Value value, Value& out) {
    // parse_value has already matched the first letter, so the loop starts at the second. "nul"
    // ends with an EOF error and "nulk" fails with "expected ident".
    ++pos_;
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing a value");
      if (text_[pos_] != word[i]) return peek_fail("expected ident");
      ++pos_;
    }
    out = std::move(value);
    return true;
  }

  bool parse_number(Value& out) {
    std::size_t start = pos_;
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= text_.size()) return eof_fail("EOF while parsing a value");
    if (text_[pos_] == '0') {
      ++pos_;
      // A leading zero may not be followed by another digit, so "01" is refused while "0" and
      // "0.5" are read.
      if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
        return peek_fail("invalid number");
    } else if (text_[pos_] >= '1' && text_[pos_] <= '9') {
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    } else {
      return peek_fail("invalid number");
    }
    bool is_float = false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing a value");
      // At least one digit must follow the point, so "1." and "1.e5" are refused.
      if (!(text_[pos_] >= '0' && text_[pos_] <= '9')) return peek_fail("invalid number");
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      // The exponent's digits are required here too, so "1e" and "1e+" are errors.
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing a value");
      if (!(text_[pos_] >= '0' && text_[pos_] <= '9')) return peek_fail("invalid number");
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    if (!number_value(start, negative, is_float, out)) return false;
    // The kept text lets a number such as "1.10" or "1e400" be written back exactly as it was
    // read.
    if (keep_number_text_) detail::NumberTexts::keep(out, text_.substr(start, pos_ - start));
    return true;
  }

  // The value of the number text_[start, pos_).
  bool number_value(std::size_t start, bool negative, bool is_float, Value& out) {
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (!is_float) {
      // The integer path tries 64 bits first. A value beyond them, such as 18446744073709551616,
      // falls through to the double read below.
      if (negative) {
        std::int64_t n = 0;
        auto [p, ec] = std::from_chars(first, last, n);
        if (ec == std::errc() && p == last) {
          out = Value(static_cast<long long>(n));
          return true;
        }
      } else {
        std::uint64_t n = 0;
        auto [p, ec] = std::from_chars(first, last, n);
        if (ec == std::errc() && p == last) {
          out = Value(static_cast<unsigned long long>(n));
          return true;
        }
      }
      // Too large for a 64-bit integer: read it as floating point.
    }
    double d = 0;
    auto [p, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow cannot be represented, unless the text is kept to
      // stand for it.
      if (decimal_magnitude(std::string_view(first, last - first)) > 0) {
        if (!keep_number_text_) return set_error(error_at("number out of range", pos_));
        d = negative ? -HUGE_VAL : HUGE_VAL;
      } else {
        d = negative ? -0.0 : 0.0;
      }
    } else if (ec != std::errc() || p != last) {
      return set_error(error_at("invalid number", pos_));
    }
    out = Value(d);
    return true;
  }

  // Roughly the power of ten of a number's text: positive for huge, negative for tiny.
  static long long decimal_magnitude(std::string_view number) {
    // Significant digits before the point count up, and zeros right after the point count down,
    // until the first nonzero digit. The exponent is then added. For example, "123.4" gives 3,
    // "0.001" gives -2, and "5e7" gives 8.
    std::size_t i = 0;
    if (i < number.size() && number[i] == '-') ++i;
    long long magnitude = 0;
    bool seen_nonzero = false;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      if (number[i] != '0') seen_nonzero = true;
      if (seen_nonzero) ++magnitude;
    }
    if (i < number.size() && number[i] == '.') {
      for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        if (seen_nonzero) break;
        if (number[i] != '0') seen_nonzero = true;
        else --magnitude;
      }
      while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
      ++i;
      bool neg = false;
      if (i < number.size() && (number[i] == '+' || number[i] == '-')) neg = number[i++] == '-';
      long long exponent = 0;
      for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
        if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');
      magnitude += neg ? -exponent : exponent;
    }
    return magnitude;
  }

  bool read_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing a string");
      char c = text_[pos_];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return peek_fail("invalid escape");
      ++pos_;
      // The digits are read most significant first. For example, "00e9" builds 0xE9.
      out = out * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // Length of a valid UTF-8 sequence at i, or 0.
  std::size_t utf8_length(std::size_t i) const {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text_[k]); };
    unsigned char c = b(i);
    std::size_t n = text_.size();
    auto cont = [&](std::size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
    // These are the UTF-8 ranges of RFC 3629. Lead bytes C0, C1 and F5 or above are refused. After
    // E0 the next byte must be A0 or above, so no overlong form passes. After ED it must be below
    // A0, which rules out surrogates. After F0 it must be 90 or above, and after F4 below 90,
    // which keeps code points at or under U+10FFFF. cont never reads past the end of the text.
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return 0;
      if (c == 0xE0 && b(i + 1) < 0xA0) return 0;
      if (c == 0xED && b(i + 1) >= 0xA0) return 0;
      return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
      if (c == 0xF0 && b(i + 1) < 0x90) return 0;
      if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
      return 4;
    }
    return 0;
  }

  bool parse_string(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      // Copy plain runs in one go.
      std::size_t run = pos_;
      while (run < text_.size()) {
        unsigned char c = static_cast<unsigned char>(text_[run]);
        // Bytes of 0x80 and above leave the fast run, so that each multi-byte sequence gets
        // checked by utf8_length.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out.append(text_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20)
        return peek_fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        std::size_t len = utf8_length(pos_);
        if (len == 0) return peek_fail("invalid unicode code point");
        out.append(text_.data() + pos_, len);
        pos_ += len;
        continue;
      }
      // Backslash escape.
      ++pos_;
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing a string");
      char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp;
          if (!read_hex4(cp)) return false;
          // A low surrogate with no high one before it is refused. The message keeps the reader's
          // existing wording.
          if (cp >= 0xDC00 && cp <= 0xDFFF)
            return set_error(error_at("lone leading surrogate in hex escape", pos_));
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              if (pos_ >= text_.size()) return eof_fail("EOF while parsing a string");
              return set_error(error_at("unexpected end of hex escape", pos_ + 1));
            }
            pos_ += 2;
            std::uint32_t low;
            if (!read_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF)
              return set_error(error_at("lone leading surrogate in hex escape", pos_));
            // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return set_error(error_at("invalid escape", pos_));
      }
    }
  }

  bool parse_array(Value& out, int depth) {
    // The check comes before '[' is consumed, so the error points at the bracket that is one level
    // too deep.
    if (depth >= kMaxDepth) return peek_fail("recursion limit exceeded");
    ++pos_;
    Array items;
    skip_ws();
    if (pos_ >= text_.size()) return eof_fail("EOF while parsing a list");
    if (text_[pos_] == ']') {
      ++pos_;
      out = Value(std::move(items));
      return true;
    }
    while (true) {
      Value item;
      if (!parse_value(item, depth + 1)) return false;
      items.push_back(std::move(item));
      skip_ws();
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing a list");
      char c = text_[pos_];
      if (c == ',') {
        ++pos_;
        skip_ws();
        // A comma followed by ']' is refused, as in "[1,]".
        if (pos_ < text_.size() && text_[pos_] == ']') return peek_fail("trailing comma");
        continue;
      }
      if (c == ']') {
        ++pos_;
        out = Value(std::move(items));
        return true;
      }
      return peek_fail("expected `,` or `]`");
    }
  }

  bool parse_object(Value& out, int depth) {
    if (depth >= kMaxDepth) return peek_fail("recursion limit exceeded");
    ++pos_;
    Object members;
    skip_ws();
    if (pos_ >= text_.size()) return eof_fail("EOF while parsing an object");
    if (text_[pos_] == '}') {
      ++pos_;
      out = Value(std::move(members));
      return true;
    }
    while (true) {
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing an object");
      if (text_[pos_] != '"') {
        // After a comma, '}' means a trailing comma. The case of an empty object was already
        // handled before the loop.
        if (text_[pos_] == '}') return peek_fail("trailing comma");
        return peek_fail("key must be a string");
      }
      std::string key;
      if (!parse_string(key)) return false;
      skip_ws();
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing an object");
      if (text_[pos_] != ':') return peek_fail("expected `:`");
      ++pos_;
      skip_ws();
      Value value;
      if (!parse_value(value, depth + 1)) return false;
      // Members keep their order, and a repeated key is appended again rather than replacing the
      // earlier one.
      members.emplace_back(std::move(key), std::move(value));
      skip_ws();
      if (pos_ >= text_.size()) return eof_fail("EOF while parsing an object");
      char c = text_[pos_];
      if (c == ',') {
        ++pos_;
        skip_ws();
        continue;
      }
      if (c == '}') {
        ++pos_;
        out = Value(std::move(members));
        return true;
      }
      return peek_fail("expected `,` or `}`");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  bool keep_number_text_;
  std::size_t values_left_;
};

}  // namespace

Result<Value> parse(std::string_view text, const ParseOptions& options) {
  // The whole text must be one value with only whitespace around it. parse_leading_value instead
  // reads a value at the start and reports where it ended.
  return Parser(text, options).parse_document();
}

Result<Value> parse_leading_value(std::string_view text, std::size_t* consumed, const ParseOptions& options) {
  return Parser(text, options).parse_leading(consumed);
}

// ---------------------------------------------------------------------------------------
// Writers

namespace {

// Whether any of the eight bytes at p is a quote, a backslash or a control character.
bool needs_escape_in_word(const char* p) {
  using namespace byte_words;
  std::uint64_t w = load(p);
  return (has_below(w, 0x20) | has_byte(w, '"') | has_byte(w, '\\')) != 0;
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  // Only quotes, backslashes and bytes below 0x20 are escaped. Bytes of 0x80 and above are copied
  // unchanged, so UTF-8 text passes through as it is.
  static const char* kHex = "0123456789abcdef";
  auto needs_escape = [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; };
  // Most text needs no escaping: it is looked at eight bytes at a time, and when nothing
  // needs it, added with its quotes in one step.
  std::size_t first = 0;
  while (first + 8 <= s.size() && !needs_escape_in_word(s.data() + first)) first += 8;
  while (first < s.size() && !needs_escape(static_cast<unsigned char>(s[first]))) ++first;
  std::size_t at = out.size();
  // This is the common case. The text is copied between its quotes with one resize and one memcpy.
  if (first == s.size()) {
    out.resize(at + s.size() + 2);
    char* p = out.data() + at;
    p[0] = '"';
    std::memcpy(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
    return;
  }
  out += '"';
  // run marks the first byte not yet copied. Each escape copies the bytes before it in one step
  // and then moves run past it.
  std::size_t run = 0;
  for (std::size_t i = first; i < s.size(); ++i) {
    while (i + 8 <= s.size() && !needs_escape_in_word(s.data() + i)) i += 8;
    if (i == s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    const char* escape;
    char unicode[7];
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      default:
        unicode[0] = '\\';
        unicode[1] = 'u';
        unicode[2] = '0';
        unicode[3] = '0';
        unicode[4] = kHex[c >> 4];
        unicode[5] = kHex[c & 15];
        unicode[6] = 0;
        escape = unicode;
    }
    out.append(s.data() + run, i - run);
    out += escape;
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string quoted(std::string_view s) {
  std::string out;
  append_quoted(out, s);
  return out;
}

namespace {

void append_float(std::string& out, const Value& v) {
  double d = v.as_double();
  // JSON has no infinity or NaN, so these are written as null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buffer[64];
  std::to_chars_result r;
  // A value made by float32 is printed in the shortest float form, and any other in the shortest
  // double form.
  if (v.is_float32())
    r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(d));
  else
    r = std::to_chars(buffer, buffer + sizeof buffer, d);
  std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
  // Exponent form as "1e20" / "1e-7", and whole numbers keep a ".0".
  std::string s;
  // to_chars writes "1e+20" and "1e-07", which become "1e20" and "1e-7". A result with no
  // exponent, such as "3", gets ".0" added and becomes "3.0".
  auto e = text.find('e');
  if (e != std::string_view::npos) {
    s.assign(text.substr(0, e));
    s += 'e';
    std::string_view exponent = text.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '+') exponent.remove_prefix(1);
    bool neg = !exponent.empty() && exponent[0] == '-';
    if (neg) exponent.remove_prefix(1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
    if (neg) s += '-';
    s += exponent;
    out += s;
    return;
  }
  out += text;
  if (text.find('.') == std::string_view::npos) out += ".0";
}

// A number read with its text is written as that text.
void append_number(std::string& out, const Value& v) {
  // number_text is non-empty only for numbers the reader read with keep_number_text, so those keep
  // their original spelling.
  if (std::string_view text = v.number_text(); !text.empty()) {
    out += text;
  } else if (v.kind() == Kind::Float) {
    append_float(out, v);
  } else {
    // Twenty digits and a sign fit in the 24 bytes.
    char digits[24];
    auto written = v.kind() == Kind::Int ? std::to_chars(digits, digits + sizeof digits, v.as_int())
                                         : std::to_chars(digits, digits + sizeof digits, v.as_uint());
    out.append(digits, static_cast<std::size_t>(written.ptr - digits));
  }
}

void write(std::string& out, const Value& v, int indent, int depth) {
  // With indent 0 the output is compact. With indent, each item goes on its own line at indent *
  // (depth + 1) spaces, and an empty array or object stays "[]" or "{}".
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent * d), ' ');
  };
  switch (v.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float: append_number(out, v); break;
    case Kind::String: append_quoted(out, v.as_string()); break;
    case Kind::Array: {
      const auto& a = v.as_array();
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        if (indent) newline(depth + 1);
        write(out, a[i], indent, depth + 1);
      }
      if (indent && !a.empty()) newline(depth);
      out += ']';
      break;
    }
    case Kind::Object: {
      const auto& o = v.as_object();
      out += '{';
      for (std::size_t i = 0; i < o.size(); ++i) {
        if (i) out += ',';
        if (indent) newline(depth + 1);
        append_quoted(out, o[i].first);
        // Only the pretty form puts a space after the colon.
        out += indent ? ": " : ":";
        write(out, o[i].second, indent, depth + 1);
      }
      if (indent && !o.empty()) newline(depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string write_compact(const Value& value) {
  std::string out;
  write(out, value, 0, 0);
  return out;
}

void append_compact(std::string& out, const Value& value) { write(out, value, 0, 0); }

std::string write_pretty(const Value& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}

namespace {

// A copy in which every object's members (their values already rebuilt) pass through rebuild.
template <typename Rebuild>
Value rebuild_objects(const Value& value, const Rebuild& rebuild) {
  // Children are rebuilt first, so each object's members hold values that are already rebuilt when
  // rebuild sees them.
  if (value.is_array()) {
    Array items;
    items.reserve(value.as_array().size());
    for (const auto& item : value.as_array()) items.push_back(rebuild_objects(item, rebuild));
    return Value(std::move(items));
  }
  if (value.is_object()) {
    Object members;
    for (const auto& [k, v] : value.as_object()) members.emplace_back(k, rebuild_objects(v, rebuild));
    rebuild(members);
    return Value(std::move(members));
  }
  return value;
}

}  // namespace

Value sorted_keys(const Value& value) {
  return rebuild_objects(value, [](Object& members) {
    // The sort is stable, so repeated keys keep their relative order and find still answers the
    // last of them.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  });
}

Value without_repeated_keys(const Value& value) {
  return rebuild_objects(value, [](Object& members) {
    Object kept;
    for (auto& [k, v] : members) {
      // A repeated key takes the later value but keeps the position of its first appearance. For
      // example, {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
      auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& m) { return m.first == k; });
      if (same != kept.end())
        same->second = std::move(v);
      else
        kept.emplace_back(std::move(k), std::move(v));
    }
    members = std::move(kept);
  });
}

// ---------------------------------------------------------------------------------------
// Error wording

namespace {

// A text as the reader quotes it: escapes for quotes, backslashes and control characters.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    // Each kind gets a short description, and scalars include their value in backquotes, for
    // example integer `5`.
    case Kind::Bool: return std::string("boolean `") + (v.as_bool() ? "true" : "false") + "`";
    case Kind::Int: return "integer `" + std::to_string(v.as_int()) + "`";
    case Kind::UInt: return "integer `" + std::to_string(v.as_uint()) + "`";
    case Kind::Float: {
      std::string text;
      // A float is shown as the writer would print it, for example 3.0 rather than 3.
      append_float(text, v);
      return "floating point `" + text + "`";
    }
    case Kind::String: return "string " + debug_quoted(v.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

std::string invalid_type(const Value& found, std::string_view expected) {
  // For example, Value(5) with expected "a string" gives "invalid type: integer `5`, expected a
  // string".
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

}  // namespace pelk::json
