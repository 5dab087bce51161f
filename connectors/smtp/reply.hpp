#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::connectors::smtp {

// A server's complete reply: its three-digit code and the text of every line.
struct Reply {
  int code = 0;
  std::vector<std::string> lines;

  bool positive() const { return code >= 200 && code < 300; }
  bool intermediate() const { return code >= 300 && code < 400; }
};

// The longest reply line taken (the standard's 512 octets, with room for servers that exceed it).
constexpr std::size_t maxReplyLine = 4096;
// More lines than any server's extension list needs; a longer reply is treated as garbage.
constexpr std::size_t maxReplyLines = 256;

// Assembles a reply from its lines ("250-first", "250 last"). A line that does not start with the
// reply's three-digit code followed by "-", " " or nothing makes the reply unparsable.
class ReplyParser {
public:
  enum class Status { needMore, complete, unparsable };

  Status add(std::string_view line);
  // The assembled reply, once `add` said complete.
  Reply take();

private:
  Reply reply_;
};

// The extensions a server announced in its EHLO reply, from the lines after the greeting line.
struct Extensions {
  bool startTls = false;
  bool eightBitMime = false;
  bool authPlain = false;
  bool authLogin = false;
};

Extensions parseExtensions(const Reply& ehlo);

} // namespace tallyhour::connectors::smtp
