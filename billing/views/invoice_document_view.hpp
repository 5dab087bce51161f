#pragma once

#include "core/store/store.hpp"

namespace tallyhour {

// An invoice record (stored or a preview) as the on-screen document shows it: every text of the
// printed document in its order, with the current company's bank details, and the file name.
Json invoiceDocumentView(const WorkspaceStore& store, const Json& invoice);

} // namespace tallyhour
