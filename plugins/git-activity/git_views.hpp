#pragma once

// The view models of the draft editor and the settings section, and the changes they send back.

#include "plugins/git-activity/git_workspace.hpp"

#include <random>

namespace tallyhour::git_activity {

// The addresses as the settings field shows them.
std::string joinEmails(const std::vector<std::string>& emails);

// The draft editor: null when the draft is gone.
Json draftEditorView(PluginApi& api, std::string_view draftId);
// Saves the editor's form (`projectId`, `activityId`, `date`, `start`, `end` as "HH:MM", `note`); an end
// not after the start lies on the next day. With `approve` the saved draft is approved next, so a
// refused approval keeps the edit.
[[nodiscard]] Result<void> saveDraftForm(PluginApi& api, std::string_view draftId, const Json& form,
                                         bool approve);

// The settings section: the stored form, the projects and their activities, the rule choices.
Json settingsView(PluginApi& api);
// What the form shows beside its fields: each repository's list line and the example's sessions.
Json settingsFormView(PluginApi& api, const Json& form);
// Adds the folders not listed yet to the form's repositories; answers the new form, the repository to
// select and, for a search, the "Found: … Newly added: …" line.
Json addRepositories(PluginApi& api, const Json& form, const Json& paths, std::mt19937_64& random);
// Stores the form: removed repositories go with their drafts; `invalidRequest` for a repository
// without path, `duplicateRepository` for a second one with the same path.
[[nodiscard]] Result<Json> saveSettingsForm(PluginApi& api, const Json& form, std::mt19937_64& random);

} // namespace tallyhour::git_activity
