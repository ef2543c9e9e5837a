#pragma once
// JSON for every file, command argument, answer and event: a strict reader with the error
// texts the page shows, and compact, pretty and key-sorted writers.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace pelk::json {

class Value;
namespace detail {
struct NumberTexts;  // how the reader gives a number its text
}
using Array = std::vector<Value>;
// Members in the order written; a key given twice is kept twice so that record readers can
// refuse it ("duplicate field `x`").
using Object = std::vector<std::pair<std::string, Value>>;

enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };

// A value is 40 bytes: its kind and one of a flag, a number, a text, a list or members.
class Value {
 public:
  Value() : bool_(false) {}
  Value(std::nullptr_t) : Value() {}
  Value(bool b) : kind_(Kind::Bool), bool_(b) {}
  Value(int n) : Value(static_cast<long long>(n)) {}
  Value(long n) : Value(static_cast<long long>(n)) {}
  Value(long long n);
  Value(unsigned n) : Value(static_cast<unsigned long long>(n)) {}
  Value(unsigned long n) : Value(static_cast<unsigned long long>(n)) {}
  Value(unsigned long long n) : kind_(Kind::UInt), number_{} { number_.uint = n; }
  Value(double d) : kind_(Kind::Float), number_{} { number_.real = d; }
  Value(const char* s) : kind_(Kind::String), string_(s) {}
  Value(std::string s) : kind_(Kind::String), string_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::String), string_(s) {}
  Value(Array a);
  Value(Object o);
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  // A 32-bit float: written as the shortest text that reads back as the same float.
  static Value float32(float f);
  static Value object() { return Value(Object{}); }
  static Value array() { return Value(Array{}); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::UInt || kind_ == Kind::Float; }
  bool is_float32() const { return kind_ == Kind::Float && f32_; }

  // A value of another kind answers false, 0 or an empty text, list or object. These are for
  // reading only, also on a value that is not const: a write through an answer for another
  // kind would be lost without a word.
  bool as_bool() const { return kind_ == Kind::Bool && bool_; }
  const std::string& as_string() const;
  const Array& as_array() const;
  const Object& as_object() const;
  // For changing a value in place: its text, list or members, or nullptr when it is of
  // another kind.
  std::string* string_if() { return kind_ == Kind::String ? &string_ : nullptr; }
  Array* array_if() { return kind_ == Kind::Array ? &array_ : nullptr; }
  Object* object_if() { return kind_ == Kind::Object ? &object_ : nullptr; }
  std::int64_t as_int() const { return kind_ == Kind::Int ? number_.sint : 0; }
  std::uint64_t as_uint() const { return kind_ == Kind::UInt ? number_.uint : 0; }
  double as_double() const;
  // A number's text as read with ParseOptions::keep_number_text, else empty. Writers write
  // it in place of the value.
  std::string_view number_text() const {
    return is_number() && number_.text ? std::string_view(*number_.text) : std::string_view();
  }

  // The value of key in an object (the last one when given twice), else nullptr.
  const Value* find(std::string_view key) const;
  // Object building: appends key (keeps insertion order). Returns *this for chaining.
  Value& set(std::string key, Value value);
  // Array building.
  Value& push(Value value);

  // Numbers compare by value, whatever their text.
  bool operator==(const Value& other) const;

 private:
  friend struct detail::NumberTexts;

  struct Number {
    union {
      std::int64_t sint;
      std::uint64_t uint;
      double real;
    };
    // The text as read, owned; only the reader's keep_number_text sets it.
    std::string* text;
  };

  void destroy() noexcept;
  void copy_from(const Value& other);
  void move_from(Value& other) noexcept;

  Kind kind_ = Kind::Null;
  bool f32_ = false;
  union {
    bool bool_;
    Number number_;
    std::string string_;
    Array array_;
    Object object_;
  };
};

// Far above any file or answer this program reads.
inline constexpr std::size_t kMaxValues = 1u << 18;

struct ParseOptions {
  // Every number keeps its source text, so that a user's file written back keeps each number
  // as it was written, whatever its size or form. A number beyond the range of a double is
  // then read as an infinity instead of refused. Only for files that are rewritten: values
  // that are used as numbers want the refusal, and no one else pays for the texts.
  bool keep_number_text = false;
  // A text holding more values (list items and members count one each) is refused, so that
  // what is read from outside stays a few tens of MiB however it is made.
  std::size_t max_values = kMaxValues;
};

// Strict RFC 8259: one value with only white space around it. A byte-order mark is not
// skipped. Errors read like "trailing characters at line 1 column 5".
Result<Value> parse(std::string_view text, const ParseOptions& options = {});
// One value that begins at the very start of text (no white space skipped); whatever follows
// it is not looked at. consumed, when given, receives the value's length in bytes.
Result<Value> parse_leading_value(std::string_view text, std::size_t* consumed = nullptr,
                                  const ParseOptions& options = {});

std::string write_compact(const Value& value);
// Appends the compact text of value to out: answers written piece by piece.
void append_compact(std::string& out, const Value& value);
// Two-space indent, "key": value, empty containers as [] and {}, no final newline.
std::string write_pretty(const Value& value);
// A copy with every object's keys in byte order (recursively).
Value sorted_keys(const Value& value);
// A copy in which every object holds each key once: where a key was given twice, the last
// value stays, in the place of the first.
Value without_repeated_keys(const Value& value);

// Writes s as a JSON string literal (quotes included).
void append_quoted(std::string& out, std::string_view s);
std::string quoted(std::string_view s);

// "invalid type: {what value is}, expected {expected}", the reader's wording.
std::string invalid_type(const Value& found, std::string_view expected);
// How a value is named in such an error: string "x", integer `5`, boolean `true`, null,
// sequence, map.
std::string describe(const Value& found);

}  // namespace pelk::json
