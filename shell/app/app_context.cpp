#include "shell/app/app_context.hpp"

namespace tallyhour::shell {

AppContext::AppContext(WorkspaceState state, WindowServices& window)
    : window_(window), store_(std::move(state), WorkspaceStore::Services{clock_, ids_, i18n_})
{
  store_.setChangeListener([this](const StateChange& change) {
    Json keys = Json::array();
    for (const StateKey key : change.keys())
      keys.push_back(stateKeyName(key));
    window_.emit("changed", Json{{"revision", ++revision_}, {"keys", std::move(keys)}});
  });
  store_.setFlagListener([this] {
    window_.emit("flags", Json{{"persistFailed", store_.persistFailed()},
                               {"storageDegraded", store_.storageDegraded()}});
  });
}

Reply refusal(const Error& error)
{
  return Reply::failure(Json{{"code", error.code}, {"message", error.message}});
}

Reply codeRefusal(const Error& error)
{
  return Reply::failure(Json(error.code));
}

} // namespace tallyhour::shell
