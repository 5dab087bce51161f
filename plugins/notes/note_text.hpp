#pragma once

#include "core/i18n/i18n.hpp"

#include <string>
#include <string_view>

// What the notes list and the editor read from a note's text: its plain lines, the title it is shown
// under, its excerpt, and the ticking of its task boxes.
namespace tallyhour::notes {

inline constexpr std::size_t excerptLength = 120;

// A body line without quote, heading and list markers (and task box) and without formatting,
// trimmed; empty for code fences and rules.
std::string plainLine(std::string_view line);

// The trimmed title, else the first non-empty plain line of the body, else "Untitled".
std::string displayTitle(std::string_view title, std::string_view body, const I18n& i18n);

// The body's non-empty plain lines joined by blanks, without the first one when it stands in for a
// blank title; cut to 119 characters and "…" when longer than 120.
std::string excerpt(std::string_view title, std::string_view body);

// Ticks or unticks the task box on source line `line` (counted from 0, as the parsed tree gives it).
// Every other line, and a line that holds no task box, stays as it is.
std::string toggleTask(std::string_view body, std::size_t line);

} // namespace tallyhour::notes
