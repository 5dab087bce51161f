#pragma once

#include "billing/einvoice/einvoice_model.hpp"
#include "core/base/error.hpp"
#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_api.hpp"

#include <string_view>

// The e-invoice plugin as the shell registers it, and the addresses it keeps in its settings.
namespace tallyhour::e_invoice {

inline constexpr std::string_view pluginId = "tallyhour.e-invoice";

PluginManifest eInvoicePlugin();

// The plugin's settings as stored now, read with their defaults.
EInvoiceSettings storedSettings(const WorkspaceState& state);
// Stores the seller's address, or (with a customer id) a customer's, normalised; the other
// settings stay as they are.
[[nodiscard]] Result<void> storeAddress(PluginApi& api, const WorkspaceState& state,
                                        const std::string* customerId, const Json& address);

// Writes the XRechnung of the invoice into the downloads and shows "E-invoice … downloaded.";
// refused with the check's answer while the model has open items.
struct EInvoiceDownload {
  std::string fileName;
  std::string path;
};
[[nodiscard]] Result<EInvoiceDownload> downloadEInvoice(PluginApi& api, const Json& invoice,
                                                        const EInvoiceModel& model);

} // namespace tallyhour::e_invoice
