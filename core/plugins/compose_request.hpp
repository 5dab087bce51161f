#pragma once

// The request one plugin hands to the plugin that composes mail, and the result that comes back.

#include "core/base/error.hpp"
#include "core/json/json.hpp"

namespace tallyhour {

inline constexpr std::size_t composeMaxRecipients = 9;
inline constexpr std::size_t composeMaxSubjectCharacters = 250;
inline constexpr std::size_t composeMaxTextBytes = 200000;
inline constexpr std::size_t composeMaxAttachments = 5;
inline constexpr std::size_t composeMaxAttachmentBytes = 5242880;

// Checks and cleans a compose request: recipients trimmed with empties and repeats dropped, the
// subject trimmed, attachments with `selected` (true unless false), `ref` and `returnParams` as
// objects or null. Refused (`invalidComposeRequest`) with the message naming the first rule broken.
[[nodiscard]] Result<Json> validateComposeRequest(const Json& request);

// What a Base64 text decodes to, by its length alone: white space removed, three bytes for four
// characters less the padding.
std::size_t base64DecodedSize(std::string_view base64);

// {`sent`: true, `mock`, `to`, `cc`} with the recipients cleaned when `sent` is exactly true, else
// {`sent`: false}.
Json normaliseComposeResult(const Json& result);

} // namespace tallyhour
