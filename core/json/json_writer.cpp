#include "core/json/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tallyhour {
namespace {

// Length of the valid UTF-8 sequence at `text[i]`, or 0 if the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size())
    return 0;
  if (byte(i + 1) < low || byte(i + 1) > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
      return 0;
  }
  return length;
}

void appendEscaped(std::string& out, std::string_view text)
{
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Most text needs no escaping; it is copied in runs rather than byte by byte.
  std::size_t run = 0;
  std::size_t i = 0;
  const auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t length = utf8SequenceLength(text, i); length > 0) {
        i += length;
        continue;
      }
      flush();
      out.append("\xEF\xBF\xBD");
      run = ++i;
      continue;
    }
    flush();
    switch (c) {
    case '"':
      out.append("\\\"");
      break;
    case '\\':
      out.append("\\\\");
      break;
    case '\b':
      out.append("\\b");
      break;
    case '\f':
      out.append("\\f");
      break;
    case '\n':
      out.append("\\n");
      break;
    case '\r':
      out.append("\\r");
      break;
    case '\t':
      out.append("\\t");
      break;
    default:
      out.append("\\u00");
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
    run = ++i;
  }
  flush();
  out.push_back('"');
}

} // namespace

void JsonWriter::separate()
{
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back())
      out_.push_back(',');
    first_.back() = false;
  }
}

void JsonWriter::beginObject()
{
  separate();
  out_.push_back('{');
  first_.push_back(true);
}

void JsonWriter::endObject()
{
  out_.push_back('}');
  first_.pop_back();
}

void JsonWriter::beginArray()
{
  separate();
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::endArray()
{
  out_.push_back(']');
  first_.pop_back();
}

JsonWriter& JsonWriter::key(std::string_view name)
{
  separate();
  appendEscaped(out_, name);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

void JsonWriter::string(std::string_view text)
{
  separate();
  appendEscaped(out_, text);
}

void JsonWriter::integer(std::int64_t number)
{
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out_.append(buffer, result.ptr);
}

void JsonWriter::number(double number)
{
  if (!std::isfinite(number)) {
    null();
    return;
  }
  separate();
  // The shortest form of a large whole number is its full digit string, and our reader refuses a
  // whole document over an integer beyond 64 bits; the exponent form reads back as the same double.
  constexpr double wholeDigitLimit = 1e18;
  char buffer[32];
  const auto result =
      std::fabs(number) < wholeDigitLimit
          ? std::to_chars(buffer, buffer + sizeof buffer, number)
          : std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  out_.append(buffer, result.ptr);
}

void JsonWriter::raw(std::string_view value)
{
  separate();
  out_.append(value);
}

void JsonWriter::boolean(bool value)
{
  separate();
  out_.append(value ? "true" : "false");
}

void JsonWriter::null()
{
  separate();
  out_.append("null");
}

void JsonWriter::json(const Json& value)
{
  // Walked here rather than dumped: the library's string escaping is several times slower, and
  // free-form parts (invoices, plugin data) make up much of a large state.
  switch (value.type()) {
  case Json::value_t::object:
    beginObject();
    for (const auto& [name, member] : value.items()) {
      key(name);
      json(member);
    }
    endObject();
    return;
  case Json::value_t::array:
    beginArray();
    for (const auto& item : value)
      json(item);
    endArray();
    return;
  case Json::value_t::string:
    string(value.get_ref<const std::string&>());
    return;
  case Json::value_t::number_integer:
    integer(value.get<std::int64_t>());
    return;
  default:
    // Unsigned and floating-point numbers, booleans, null: as the library writes them.
    separate();
    out_.append(dumpJson(value));
  }
}

void JsonWriter::rawValues(std::string_view values)
{
  separate();
  out_.append(values);
}

void JsonWriter::optionalString(const std::optional<std::string>& text)
{
  text ? string(*text) : null();
}

void JsonWriter::optionalInteger(const std::optional<std::int64_t>& number)
{
  number ? integer(*number) : null();
}

void JsonWriter::optionalNumber(const std::optional<double>& number)
{
  number ? this->number(*number) : null();
}

std::string indentJson(std::string_view compact)
{
  std::string out;
  out.reserve(compact.size() + compact.size() / 2);
  int depth = 0;
  const auto newLine = [&] {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
  };
  std::size_t i = 0;
  while (i < compact.size()) {
    const char c = compact[i];
    if (c == '"') {
      // A text is copied as it is, escapes included: it ends at the first quote not preceded by an
      // odd run of backslashes. Texts are most of a document, so the quote is looked for in bulk.
      std::size_t end = i + 1;
      while (true) {
        const void* quote = std::memchr(compact.data() + end, '"', compact.size() - end);
        if (quote == nullptr) {
          end = compact.size();
          break;
        }
        end = static_cast<std::size_t>(static_cast<const char*>(quote) - compact.data());
        std::size_t backslashes = 0;
        while (compact[end - 1 - backslashes] == '\\')
          ++backslashes;
        ++end;
        if (backslashes % 2 == 0)
          break;
      }
      out.append(compact.substr(i, end - i));
      i = end;
      continue;
    }
    switch (c) {
    case '{':
    case '[':
      out.push_back(c);
      if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
        out.push_back(compact[++i]);
      } else {
        ++depth;
        newLine();
      }
      break;
    case '}':
    case ']':
      --depth;
      newLine();
      out.push_back(c);
      break;
    case ',':
      out.push_back(',');
      newLine();
      break;
    case ':':
      out.append(": ");
      break;
    default:
      out.push_back(c);
    }
    ++i;
  }
  return out;
}

} // namespace tallyhour
