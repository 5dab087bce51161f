// The parts of the Plugin API that the host serves: requests, timers, stores, downloads, device
// secrets and the application's actions.
#include "core/plugins/plugin_api.hpp"
#include "core/plugins/registry.hpp"

#include <algorithm>
#include <cctype>

namespace tallyhour {
namespace {

// Floor for every(); one-shot timers accept delays down to 0 ms.
constexpr std::chrono::milliseconds shortestInterval{10};
// What the host's loop can wait for: just under 25 days.
constexpr std::chrono::milliseconds longestDelay{std::int64_t{1} << 31};
constexpr std::size_t longestKeyName = 200;

// Forwards to fail; it marks the refusals given for a service the host lacks.
[[nodiscard]] Result<void> unavailable(std::string code, std::string message)
{
  return fail(std::move(code), std::move(message));
}

// A name must be non-empty, at most 200 characters, and each character one that std::isalnum
// accepts or `.`, `_`, `-`: `sync.last-run` passes, `a b` does not.
bool validKeyName(std::string_view name)
{
  const auto allowed = [](char c) {
    // The cast keeps bytes above 127 from reaching std::isalnum as negative values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  };
  return !name.empty() && name.size() <= longestKeyName && std::ranges::all_of(name, allowed);
}

} // namespace

// The match ignores case and the first one wins, so `content-type` finds `Content-Type`. The view
// points into headers and lasts only as long as this response.
std::optional<std::string_view> PluginHttpResponse::header(std::string_view name) const
{
  const auto sameName = [name](const auto& header) {
    return std::ranges::equal(header.first, name, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  const auto found = std::ranges::find_if(headers, sameName);
  return found == headers.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

// Refused unless the registry reports the plugin both switched on and available.
Result<void> PluginApi::requireActive() const
{
  if (!registry_.isEnabled(pluginId_) || !registry_.isAvailable(pluginId_))
    return fail("pluginInactive", "Plugin " + pluginId_ + " is not switched on");
  return {};
}

// ---- requests

Result<void> PluginApi::request(PluginHttpRequest request, PluginHttpDone done)
{
  // Checked before the service, so a switched-off plugin gets pluginInactive even where requests
  // are missing.
  TRY(requireActive());
  const auto& fetch = registry_.host().services.fetch;
  if (!fetch)
    return unavailable("plugin-requests-unavailable", "Requests are not available");
  // `done` reaches the host only wrapped by the registry's session binding.
  fetch(std::move(request), registry_.bindToSession(pluginId_, "Request", std::move(done)));
  return {};
}

Result<void> PluginApi::inBackground(BackgroundWork work)
{
  TRY(requireActive());
  const auto& background = registry_.host().services.background;
  if (!background)
    return unavailable("plugin-background-unavailable", "Background work is not available");
  // Bound here, on the UI thread: what the work gives runs only while the plugin's session lasts.
  auto then = std::make_shared<std::function<void()>>();
  // This is a slot shared by the bound callback and the worker. The binding is made here on the UI
  // thread, before the work has produced its continuation, so the callback reads the slot when it
  // runs and skips an empty one.
  auto bound = registry_.bindToSession(pluginId_, "Background work", std::function<void()>([then] {
                                         if (*then)
                                           (*then)();
                                       }));
  // The continuation is stored before the bound callback is handed back, so the callback finds it.
  background([work = std::move(work), then, bound = std::move(bound)]() -> std::function<void()> {
    *then = work();
    return bound;
  });
  return {};
}

Result<void> PluginApi::readGitLog(Json request, std::function<void(Result<Json>)> done)
{
  TRY(requireActive());
  const auto& read = registry_.host().services.readGitLog;
  if (!read)
    return unavailable("desktopOnly", "Git repositories can only be read by the desktop app");
  read(std::move(request), registry_.bindToSession(pluginId_, "Git read", std::move(done)));
  return {};
}

bool PluginApi::canReadGitLog() const
{
  // Only whether the service exists; there is no switched-on check.
  return static_cast<bool>(registry_.host().services.readGitLog);
}

// ---- timers

Result<PluginApi::TimerId> PluginApi::Timers::every(std::chrono::milliseconds interval,
                                                    std::function<void()> tick)
{
  // The range is inclusive, from 10 ms to 2^31 ms (about 24.8 days): 5 ms is refused.
  if (interval < shortestInterval || interval > longestDelay)
    return fail("invalidTimer", "A timer's interval must be between 10 ms and 24 days");
  // `true` makes the timer repeat; debounce passes `false`.
  return api_.registry_.startTimer(api_.pluginId_, interval, true, std::move(tick));
}

Result<PluginApi::TimerId> PluginApi::Timers::after(std::chrono::milliseconds delay,
                                                    std::function<void()> fire)
{
  // An empty name, passed through debounce's checks.
  return debounce({}, delay, std::move(fire));
}

Result<PluginApi::TimerId> PluginApi::Timers::debounce(std::string_view name, std::chrono::milliseconds delay,
                                                       std::function<void()> fire)
{
  // Only negative or over-long delays are refused; 0 ms is raised to 1 ms below.
  if (delay.count() < 0 || delay > longestDelay)
    return fail("invalidTimer", "A timer's delay must be between 0 ms and 24 days");
  return api_.registry_.startTimer(api_.pluginId_, std::max(delay, std::chrono::milliseconds(1)), false,
                                   std::move(fire), name);
}

void PluginApi::Timers::cancel(TimerId timer)
{
  api_.registry_.cancelTimer(api_.pluginId_, timer);
}

// ---- settings-store and temporary-store keys

Result<KeyValueStore*> PluginApi::Keys::open() const
{
  // The active check comes first, then the chosen store's factory.
  TRY(api_.requireActive());
  const PluginServices& services = api_.registry_.host().services;
  if (store_ == Store::settings) {
    if (!services.settingsStore)
      return fail("plugin-keys-unavailable", "The settings store is not available");
    return services.settingsStore();
  }
  if (!services.temporaryStore)
    return fail("plugin-keys-unavailable", "The temporary store is not available");
  return services.temporaryStore();
}

Result<std::string> PluginApi::Keys::key(std::string_view name) const
{
  if (!validKeyName(name))
    return fail("invalidKeyName", "Invalid key name: " + std::string(name));
  std::string key = api_.pluginId_ + "." + std::string(name);
  // A plugin whose id continues this one's owns what lies under its own id.
  for (const Json& plugin : api_.registry_.listAllPlugins()) {
    const std::string& other = plugin.at("id").get_ref<const std::string&>();
    // For plugin `acme` beside a plugin `acme.sync`, the names `sync` and `sync.token` are refused
    // and `syncer` passes; this plugin's own id never matches.
    if (other.starts_with(api_.pluginId_ + ".") && (key == other || key.starts_with(other + ".")))
      return fail("invalidKeyName", "Key " + std::string(name) + " belongs to plugin " + other);
  }
  // The suffix comes after the ownership check, which compares keys without it.
  return key + api_.registry_.host().services.workspaceKeySuffix;
}

Result<std::optional<std::string>> PluginApi::Keys::get(std::string_view name) const
{
  // open() runs before the name is checked, so a switched-off plugin gets pluginInactive whatever
  // the name; set and remove keep this order.
  KeyValueStore* store = TRY(open());
  return store->get(TRY(key(name)));
}

Result<void> PluginApi::Keys::set(std::string_view name, std::string_view value)
{
  KeyValueStore* store = TRY(open());
  return store->set(TRY(key(name)), value);
}

Result<void> PluginApi::Keys::remove(std::string_view name)
{
  KeyValueStore* store = TRY(open());
  return store->remove(TRY(key(name)));
}

Result<std::vector<std::string>> PluginApi::Keys::names() const
{
  KeyValueStore* store = TRY(open());
  const std::string prefix = api_.pluginId_ + ".";
  const std::string& suffix = api_.registry_.host().services.workspaceKeySuffix;
  std::vector<std::string> names;
  for (const std::string& stored : TRY(store->keys(prefix))) {
    // Names hold no at sign: what follows one is the workspace the key belongs to.
    std::string_view rest = std::string_view(stored).substr(prefix.size());
    const auto at = rest.find('@');
    // Only this workspace's keys are kept: the part from the first `@` must equal the suffix, and
    // a key without `@` counts only when the suffix is empty.
    if (rest.substr(at == std::string_view::npos ? rest.size() : at) != suffix)
      continue;
    const std::string name(rest.substr(0, at));
    // Rebuilding the key drops invalid names and names under a nested plugin, such as `sync.token`
    // beside `acme.sync`.
    if (auto own = key(name); own && *own == stored)
      names.push_back(name);
  }
  return names;
}

// ---- downloads

Result<std::string> PluginApi::Downloads::save(std::string_view fileName, std::string_view bytes)
{
  // The returned path is the download service's answer.
  TRY(api_.requireActive());
  const auto& save = api_.registry_.host().services.saveDownload;
  if (!save)
    return fail("plugin-downloads-unavailable", "Downloads are not available");
  return save(fileName, bytes);
}

Result<void> PluginApi::Downloads::open(std::string_view path, std::function<void(Result<void>)> done)
{
  TRY(api_.requireActive());
  const auto& open = api_.registry_.host().services.openFile;
  if (!open)
    return unavailable("plugin-downloads-unavailable", "Files cannot be opened here");
  // Success means only that the host's service was called; the outcome arrives through `done`.
  open(std::string(path), api_.registry_.bindToSession(api_.pluginId_, "Open file", std::move(done)));
  return {};
}

// ---- device secrets

Result<EncryptedStorage> PluginApi::Secrets::storage() const
{
  const auto& encrypted = api_.registry_.host().services.encryptedStorage;
  if (!encrypted)
    return fail("device-secrets-unavailable", "Device secrets are not available");
  // With no service the call is refused with device-secrets-unavailable; otherwise the service's
  // answer picks Allowed or NotAllowed.
  return encrypted() ? EncryptedStorage::Allowed : EncryptedStorage::NotAllowed;
}

bool PluginApi::Secrets::allowed() const
{
  const auto storage = this->storage();
  return storage && *storage == EncryptedStorage::Allowed;
}

Result<Json> PluginApi::Secrets::get() const
{
  // Neither get nor remove checks that the plugin is switched on, only that the service exists.
  return readDeviceSecrets(api_.store(), api_.pluginId_, TRY(storage()));
}

Result<void> PluginApi::Secrets::set(const Json& secrets)
{
  TRY(api_.requireActive());
  return storeDeviceSecrets(api_.store(), api_.pluginId_, secrets, TRY(storage()));
}

Result<bool> PluginApi::Secrets::remove()
{
  // The answer is not used, so removal goes ahead under NotAllowed too.
  TRY(storage());
  return removeDeviceSecrets(api_.store(), api_.pluginId_);
}

// ---- the application

Result<void> PluginApi::App::createBackup(bool credentials, std::function<void(Result<Json>)> done)
{
  TRY(api_.requireActive());
  // These actions come from the host rather than its services; each is refused with
  // appApiUnavailable when missing.
  const auto& create = api_.registry_.host().createBackup;
  if (!create)
    return unavailable("appApiUnavailable", "Backups cannot be made here");
  create(credentials, api_.registry_.bindToSession(api_.pluginId_, "createBackup", std::move(done)));
  return {};
}

Result<void> PluginApi::App::clearAll()
{
  TRY(api_.requireActive());
  const auto& clear = api_.registry_.host().clearAll;
  if (!clear)
    return unavailable("appApiUnavailable", "The data cannot be deleted here");
  // Runs at once and returns its result; nothing is bound to the session.
  return clear();
}

Result<void> PluginApi::App::flushUi(std::function<void()> done)
{
  TRY(api_.requireActive());
  const auto& flush = api_.registry_.host().flushUi;
  if (!flush)
    return unavailable("appApiUnavailable", "The page cannot be waited for here");
  flush(api_.registry_.bindToSession(api_.pluginId_, "flushUi", std::move(done)));
  return {};
}

bool PluginApi::App::mailComposeAvailable()
{
  // The registry is asked only for an active plugin; an inactive one gets false, not a refusal.
  return api_.requireActive() && api_.registry_.mailComposeAvailable(api_.pluginId_);
}

Result<bool> PluginApi::App::composeMail(const Json& request)
{
  TRY(api_.requireActive());
  return api_.registry_.composeMail(api_.pluginId_, request);
}

bool PluginApi::App::completeCompose(std::string_view composeId, const Json& result)
{
  // No active check here: the registry alone matches the plugin id and the compose id.
  return api_.registry_.completeCompose(api_.pluginId_, composeId, result);
}

} // namespace tallyhour
