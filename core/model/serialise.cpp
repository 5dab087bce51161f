/*
 * Writes a WorkspaceState as JSON text, with one write overload per record kind and each list
 * written chunk by chunk. serialiseWorkspace renders everything on every call.
 * WorkspaceTextCache::serialise passes the cache in, so each chunk's rendered text can be kept
 * LZ4-compressed, keyed by the chunk's address, and reused while that chunk object lives. The
 * cache holds two generations: current_ from the previous call and next_ filled during this one.
 * Entries found again move from current_ to next_, and at the end next_ replaces current_. The
 * toJson functions convert single records by writing them and parsing the text back.
 */
#include "core/model/serialise.hpp"

#include "core/json/json_writer.hpp"

#include <lz4.h>

#include <type_traits>

namespace tallyhour {
namespace {

// Each record's stored fields are named here and nowhere else.

void write(JsonWriter& w, const Customer& c)
{
  w.beginObject();
  w.key("id").string(c.id);
  w.key("name").string(c.name);
  w.key("address").string(c.address);
  w.key("email").string(c.email);
  w.key("number").string(c.number);
  w.key("createdAt").integer(c.createdAt);
  // managed is written only when true, so unmanaged records carry no such key at all.
  if (c.managed)
    w.key("managed").boolean(true);
  w.endObject();
}

// An absent budget is written as JSON null rather than left out, so a project's "budget" key is
// always present.
void write(JsonWriter& w, const std::optional<Budget>& budget)
{
  if (!budget) {
    w.null();
    return;
  }
  w.beginObject();
  w.key("amount").number(budget->amount);
  // Enum fields are stored as the text that name() gives for them, never as numbers.
  w.key("unit").string(name(budget->unit));
  w.key("period").string(name(budget->period));
  w.endObject();
}

void write(JsonWriter& w, const Project& p)
{
  w.beginObject();
  w.key("id").string(p.id);
  w.key("name").string(p.name);
  w.key("color").optionalString(p.color);
  w.key("defaultActivityId").optionalString(p.defaultActivityId);
  w.key("createdAt").integer(p.createdAt);
  w.key("hourlyRate").number(p.hourlyRate);
  // The key is written here and the optional-budget overload supplies its value, either an object
  // or null.
  w.key("budget");
  write(w, p.budget);
  w.key("customerId").optionalString(p.customerId);
  if (p.managed)
    w.key("managed").boolean(true);
  if (p.archived)
    w.key("archived").boolean(true);
  w.endObject();
}

void write(JsonWriter& w, const Activity& a)
{
  w.beginObject();
  w.key("id").string(a.id);
  w.key("projectId").optionalString(a.projectId);
  w.key("name").string(a.name);
  w.key("billable").boolean(a.billable);
  w.key("hourlyRate").optionalNumber(a.hourlyRate);
  w.key("archived").boolean(a.archived);
  w.key("createdAt").integer(a.createdAt);
  w.key("updatedAt").optionalInteger(a.updatedAt);
  if (a.managed)
    w.key("managed").boolean(true);
  w.endObject();
}

void write(JsonWriter& w, const TimeEntry& e)
{
  w.beginObject();
  w.key("id").string(e.id);
  w.key("projectId").string(e.projectId);
  w.key("activityId").optionalString(e.activityId);
  w.key("startTime").integer(e.startTime);
  w.key("durationMs").integer(e.durationMs);
  w.key("note").string(e.note);
  w.key("billable").boolean(e.billable);
  w.key("createdAt").integer(e.createdAt);
  w.key("updatedAt").optionalInteger(e.updatedAt);
  w.key("invoiced").boolean(e.invoiced);
  w.key("invoiceId").optionalString(e.invoiceId);
  if (e.externalLock)
    w.key("externalLock").boolean(true);
  // managedGroup is written only together with managed, so it never appears on unmanaged entries.
  if (e.managed) {
    w.key("managed").boolean(true);
    w.key("managedGroup").string(e.managedGroup);
  }
  w.endObject();
}

void write(JsonWriter& w, const std::optional<ActiveTimer>& timer)
{
  // No running timer is stored as null under "activeTimer".
  if (!timer) {
    w.null();
    return;
  }
  w.beginObject();
  w.key("projectId").string(timer->projectId);
  w.key("activityId").optionalString(timer->activityId);
  w.key("startedAt").integer(timer->startedAt);
  w.key("note").string(timer->note);
  w.key("billable").boolean(timer->billable);
  w.endObject();
}

void write(JsonWriter& w, const BlockedArea& b)
{
  w.beginObject();
  w.key("id").string(b.id);
  w.key("startTime").integer(b.startTime);
  w.key("durationMs").integer(b.durationMs);
  w.key("label").string(b.label);
  w.key("locked").boolean(b.locked);
  w.key("repeat");
  // A missing repeat rule is written as null. A present one lists its weekdays as plain integers.
  if (b.repeat) {
    w.beginObject();
    w.key("freq").string(name(b.repeat->freq));
    w.key("weekdays").beginArray();
    for (const int day : b.repeat->weekdays)
      w.integer(day);
    w.endArray();
    w.key("until").optionalString(b.repeat->until);
    w.endObject();
  } else {
    w.null();
  }
  w.key("exceptions").beginArray();
  for (const auto& day : b.exceptions)
    w.string(day);
  w.endArray();
  w.endObject();
}

void write(JsonWriter& w, const CompanyProfile& c)
{
  w.beginObject();
  w.key("name").string(c.name);
  w.key("logo").string(c.logo);
  w.key("address").string(c.address);
  w.key("vatId").string(c.vatId);
  w.key("email").string(c.email);
  w.key("phone").string(c.phone);
  w.key("iban").string(c.iban);
  w.key("bic").string(c.bic);
  w.key("bank").string(c.bank);
  w.key("smallBusiness").boolean(c.smallBusiness);
  w.key("vatRate").number(c.vatRate);
  w.key("invoiceNumberPrefix").string(c.invoiceNumberPrefix);
  w.key("nextInvoiceNumber").integer(c.nextInvoiceNumber);
  w.key("paymentTermDays").integer(c.paymentTermDays);
  w.key("roundingMode").string(name(c.roundingMode));
  w.key("invoiceInlineItemLimit").integer(c.invoiceInlineItemLimit);
  w.key("currency").string(name(c.currency));
  w.endObject();
}

void write(JsonWriter& w, const AppSettings& s)
{
  w.beginObject();
  w.key("onboardingCompleted").boolean(s.onboardingCompleted);
  w.key("confirmEntryDelete").boolean(s.confirmEntryDelete);
  w.key("showCalendarJump").boolean(s.showCalendarJump);
  w.key("showHeaderClock").boolean(s.showHeaderClock);
  w.key("headerClockStyle").string(name(s.headerClockStyle));
  w.key("headerActionsCollapsed").boolean(s.headerActionsCollapsed);
  w.key("collapseRepeatedNotes").boolean(s.collapseRepeatedNotes);
  w.key("timesheetTwoColumns").boolean(s.timesheetTwoColumns);
  w.key("idleNudgeEnabled").boolean(s.idleNudgeEnabled);
  w.key("idleNudgeMinutes").integer(s.idleNudgeMinutes);
  w.key("timeInputMode").string(name(s.timeInputMode));
  w.key("timePickerMinTime").string(s.timePickerMinTime);
  w.key("timePickerMaxTime").string(s.timePickerMaxTime);
  w.key("timePickerMinuteStep").integer(s.timePickerMinuteStep);
  w.key("liveHelp").beginObject();
  w.key("enabled").boolean(s.liveHelp.enabled);
  w.key("mode").string(name(s.liveHelp.mode));
  w.key("delayMs").number(s.liveHelp.delayMs);
  w.key("showDisabledHints").boolean(s.liveHelp.showDisabledHints);
  w.endObject();
  w.key("workdayStartMinutes").integer(s.workdayStartMinutes);
  w.key("workdayEndMinutes").integer(s.workdayEndMinutes);
  w.key("backupReminderEnabled").boolean(s.backupReminderEnabled);
  w.key("encryptBackups").boolean(s.encryptBackups);
  w.key("backupReminderDays").integer(s.backupReminderDays);
  w.key("lastBackupAt").integer(s.lastBackupAt);
  w.key("backupReminderDismissedAt").integer(s.backupReminderDismissedAt);
  w.endObject();
}

// Plugin records that are already Json are copied through verbatim. As a non-template exact match,
// this overload wins over the template below for Json.
void writeRecord(JsonWriter& w, const Json& record)
{
  w.json(record);
}
// Typed records go to their write overload.
template <class Record> void writeRecord(JsonWriter& w, const Record& record)
{
  write(w, record);
}

// Writes a list chunk by chunk. With a cache, each chunk's text is rendered once and reused for as
// long as the chunk is the same object; chunks never change once shared (CowList).
template <class Record, std::size_t N>
void writeList(JsonWriter& w, const CowList<Record, N>& records, WorkspaceTextCache* cache)
{
  w.beginArray();
  for (std::size_t k = 0; k < records.chunkCount(); ++k) {
    auto chunk = records.chunk(k);
    if (!cache) {
      for (const auto& record : *chunk)
        writeRecord(w, record);
      continue;
    }
    // The cached fragment is the chunk's records separated by commas, without brackets, so
    // rawValues can splice it into the outer array. For a chunk of two records, part yields
    // "[{…},{…}]" and substr(1, size - 2) leaves "{…},{…}". An empty chunk yields "[]", which
    // becomes "".
    w.rawValues(cache->fragment(std::move(chunk), [&](const auto& items) {
      JsonWriter part;
      part.beginArray();
      for (const auto& record : items)
        writeRecord(part, record);
      part.endArray();
      std::string text = part.take();
      return text.substr(1, text.size() - 2);
    }));
  }
  w.endArray();
}

void write(JsonWriter& w, const PluginStore& p, WorkspaceTextCache* cache)
{
  w.beginObject();
  // The enabled flags and plugin settings are Json values written as they are.
  w.key("enabled").json(*p.enabled);
  w.key("settings").json(*p.settings);
  w.key("data").beginObject();
  // Plugin data is nested as plugin id, then collection name, then record list. Each list is
  // chunk-cached just like the workspace lists.
  for (const auto& [pluginId, collections] : *p.data) {
    w.key(pluginId).beginObject();
    for (const auto& [name, records] : collections) {
      w.key(name);
      writeList(w, records, cache);
    }
    w.endObject();
  }
  w.endObject();
  w.endObject();
}

// The writer is used even for single records, so toJson and the stored document share one field
// layout.
template <class Record> Json recordToJson(const Record& record)
{
  JsonWriter w;
  write(w, record);
  // The writer's output is valid JSON by construction.
  return *parseJson(w.take());
}

std::string writeWorkspace(const WorkspaceState& state, WorkspaceTextCache* cache, std::size_t sizeHint)
{
  JsonWriter w;
  // The size hint only reserves capacity in advance. A hint of 0, as in the uncached path,
  // reserves nothing extra.
  w.reserve(sizeHint);
  w.beginObject();
  // The format version is always the first member written.
  w.key("version").integer(workspaceVersion);
  w.key("activityScope").string(name(state.activityScope));
  w.key("selectedProjectId").optionalString(state.selectedProjectId);
  w.key("projects");
  writeList(w, state.projects, cache);
  w.key("activities");
  writeList(w, state.activities, cache);
  w.key("entries");
  writeList(w, state.entries, cache);
  w.key("activeTimer");
  write(w, state.activeTimer);
  w.key("customers");
  writeList(w, state.customers, cache);
  w.key("invoices");
  writeList(w, state.invoices, cache);
  w.key("blockedAreas");
  writeList(w, state.blockedAreas, cache);
  w.key("company");
  write(w, state.company);
  w.key("settings");
  write(w, state.settings);
  w.key("plugins");
  write(w, state.plugins, cache);
  w.endObject();
  return w.take();
}

} // namespace

std::string serialiseWorkspace(const WorkspaceState& state)
{
  // Without a cache every chunk is rendered afresh, and nothing is kept between calls.
  return writeWorkspace(state, nullptr, 0);
}

std::string WorkspaceTextCache::serialise(const WorkspaceState& state)
{
  // rendered_ restarts at zero, so after the call it holds only the bytes rendered fresh during
  // this serialisation.
  rendered_ = 0;
  // The reserve is the last output size plus an eighth. For example, 80,000 bytes last time gives
  // 90,000, leaving room for growth without reallocating.
  std::string text = writeWorkspace(state, this, lastSize_ + lastSize_ / 8);
  // Chunks that were not part of this state are gone from it for good; forgetting them also lets
  // their memory go.
  current_ = std::move(next_);
  // A moved-from map is valid but in an unspecified state, so it is cleared to start the next call
  // empty.
  next_.clear();
  lastSize_ = text.size();
  return text;
}

void WorkspaceTextCache::clear()
{
  current_.clear();
  next_.clear();
  unpacked_.clear();
  lastSize_ = 0;
  rendered_ = 0;
}

std::string_view WorkspaceTextCache::remember(std::shared_ptr<const void> chunk, std::string text)
{
  // Freshly rendered bytes are counted even when the text ends up not cached.
  rendered_ += text.size();
  // The returned view points into unpacked_, which the next remember or recall overwrites. Callers
  // must use it before then.
  unpacked_ = std::move(text);
  // A text the compressor cannot take is rendered again next time instead.
  if (unpacked_.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
    return unpacked_;
  const int size = static_cast<int>(unpacked_.size());
  // The buffer is sized for the compressor's worst case, so compression never runs out of room.
  std::string packed(static_cast<std::size_t>(LZ4_compressBound(size)), '\0');
  const int packedSize =
      LZ4_compress_default(unpacked_.data(), packed.data(), size, static_cast<int>(packed.size()));
  // If compression fails, nothing is stored and the text is returned uncached.
  if (packedSize <= 0)
    return unpacked_;
  packed.resize(static_cast<std::size_t>(packedSize));
  // Fragments can live across many serialisations, so the slack left by the worst-case buffer is
  // released.
  packed.shrink_to_fit();
  // The entry is looked up by the chunk's address before the pointer is moved into the fragment
  // below.
  auto& fragment = next_[chunk.get()];
  // The fragment owns a reference to its chunk, which keeps that address from being reused by a
  // different chunk while the entry exists.
  fragment = Fragment{std::move(chunk), std::move(packed), unpacked_.size()};
  return unpacked_;
}

bool WorkspaceTextCache::recall(const void* chunk)
{
  // next_ is searched first, which covers chunks already met earlier in this pass. Only then is
  // current_, the previous pass, searched.
  auto found = next_.find(chunk);
  if (found == next_.end()) {
    const auto earlier = current_.find(chunk);
    if (earlier == current_.end())
      return false;
    // A hit from the previous pass is moved into next_, so it survives the generation swap at the
    // end of serialise.
    found = next_.emplace(chunk, std::move(earlier->second)).first;
    current_.erase(earlier);
  }
  const Fragment& fragment = found->second;
  // unpacked_ is sized to the original length and the text is decompressed into it. On success,
  // unpacked_ holds the recalled text.
  unpacked_.resize(fragment.size);
  const int unpacked =
      LZ4_decompress_safe(fragment.packed.data(), unpacked_.data(), static_cast<int>(fragment.packed.size()),
                          static_cast<int>(fragment.size));
  // Any length other than the stored one counts as failure. The entry is dropped, and false leads
  // to a fresh render.
  if (unpacked != static_cast<int>(fragment.size)) {
    next_.erase(found); // rendered afresh
    return false;
  }
  return true;
}

Json toJson(const CompanyProfile& company)
{
  return recordToJson(company);
}
Json toJson(const AppSettings& settings)
{
  return recordToJson(settings);
}
Json toJson(const Project& project)
{
  return recordToJson(project);
}
Json toJson(const Activity& activity)
{
  return recordToJson(activity);
}
Json toJson(const Customer& customer)
{
  return recordToJson(customer);
}
Json toJson(const TimeEntry& entry)
{
  return recordToJson(entry);
}
Json toJson(const ActiveTimer& timer)
{
  // Only an optional-timer overload exists, so the timer is wrapped. Because the wrapper is always
  // engaged, the result is an object, never null.
  return recordToJson(std::optional<ActiveTimer>(timer));
}
Json toJson(const BlockedArea& area)
{
  return recordToJson(area);
}

} // namespace tallyhour
