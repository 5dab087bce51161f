#pragma once

#include "billing/dunning/dunning_letter.hpp"
#include "billing/dunning/dunning_view.hpp"
#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The dunning plugin as the shell registers it, and the dunning book it keeps in its settings.
namespace tallyhour::dunning {

inline constexpr std::string_view pluginId = "tallyhour.dunning";

PluginManifest dunningPlugin();

// The dunning settings and records as read from the plugin's settings.
struct DunningData {
  DunningSettings settings;
  DunningRecords records;
  // Whether the stored settings and records are exactly what writing these gives, so that a change of
  // one record can be stored as that record alone.
  bool storedAsRead = false;
};
DunningData readDunningData(const WorkspaceState& state);

// What the panel and the commands do with the invoices. Every operation checks what it is asked
// first and changes nothing when it refuses; what it changes is stored at once, normalised, beside
// the plugin's other settings.
class DunningBook {
public:
  // What the book reads: the workspace with its entry index, its invoices' briefs and the plugin's
  // data as read from it.
  struct Sources {
    const WorkspaceState& state;
    const EntryIndex& entries;
    const InvoiceBriefs& invoices;
    const DunningData& data;
  };
  DunningBook(PluginApi& api, const Sources& sources)
      : api_(api), state_(sources.state), entries_(sources.entries), invoices_(sources.invoices),
        data_(sources.data)
  {
  }

  DunningInputs inputs() const
  {
    return {state_, entries_, invoices_, data_.settings, data_.records, api_.clock().now(), api_.i18n()};
  }
  // The non-canceled invoice of that id; refused with `invoiceNotFound`.
  [[nodiscard]] Result<DunningItem> item(std::string_view invoiceId) const;
  // The reminder letter at the level; refused while no reminder can be made for the invoice.
  [[nodiscard]] Result<DunningLetter> letter(std::string_view invoiceId, int level) const;

  // The notices of the operations, as the user reads them.
  [[nodiscard]] Result<std::string> setPaid(std::string_view invoiceId, bool paid);
  [[nodiscard]] Result<std::string> recordSent(std::string_view invoiceId, int level);
  // Builds the letter PDF and saves it in the download folder.
  [[nodiscard]] Result<std::string> downloadLetter(std::string_view invoiceId, int level);
  // Hands the reminder to the plugin that composes mail; without one (or refused), the mail-program
  // link instead.
  struct Email {
    bool composed = false;
    std::optional<std::string> href;
  };
  [[nodiscard]] Result<Email> email(std::string_view invoiceId, int level);
  [[nodiscard]] Result<DunningSettings> saveSettings(const Json& settings);
  // Appends a reminder sent by mail, as the mail plugin reports it.
  [[nodiscard]] Result<std::optional<std::string>> mailSent(const Json& event);
  // What an operation stored: the settings, and the one record it changed (none when it changed only
  // the settings).
  struct Written {
    DunningSettings settings;
    std::optional<std::pair<std::string, DunningRecord>> record;
  };
  // What the last operation stored; none before one did.
  const std::optional<Written>& written() const { return written_; }

private:
  using RecordChange = std::pair<std::string, DunningRecord>;
  // The record of the invoice as the data holds it (empty when it holds none), changed by `change`.
  template <class Change> RecordChange changedRecord(std::string_view invoiceId, Change&& change) const
  {
    DunningRecords one;
    if (const auto found = data_.records.find(invoiceId); found != data_.records.end())
      one.insert(*found);
    change(one);
    return *one.begin();
  }
  [[nodiscard]] Result<void> store(const DunningSettings& settings,
                                   const std::optional<RecordChange>& change);

  PluginApi& api_;
  const WorkspaceState& state_;
  const EntryIndex& entries_;
  const InvoiceBriefs& invoices_;
  const DunningData& data_;
  std::optional<Written> written_;
};

} // namespace tallyhour::dunning
