#pragma once

#include "billing/invoices/invoice_builder.hpp"
#include "core/plugins/registry.hpp"

#include <string_view>

namespace tallyhour {

// The entry filter of a project's next invoice: the selection scope as the page sends it (a list of
// entry ids, or anything else for none) and the global tag filter of the active entry tagging. While
// that filter names tags, an entry is kept when at least one of its tags is among them; untagged
// entries are not. A tagging with a typed lookup is read through it; any other is asked once, for
// the project's open entries the scope leaves.
EntryFilter invoiceEntryFilter(const WorkspaceStore& store, PluginRegistry& plugins,
                               std::string_view projectId, const Json& entryIds);

} // namespace tallyhour
