#include "core/crypto/passwords.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::SecurityStatus&)
{
  auto status = app.security().status(app.i18n());
  if (!status)
    return refusal(status.error());
  auto locked = app.security().locked();
  if (!locked)
    return refusal(locked.error());
  return Reply::success(toJson(replies::SecurityStatus{.passwordSet = status->passwordSet,
                                                       .encryptionSetUp = status->encryptionSetUp,
                                                       .encryptionActive = status->encryptionActive,
                                                       .degraded = status->degraded,
                                                       .minLength = status->minLength,
                                                       .encryptionMinLength = kEncryptionPasswordMinLength,
                                                       .locked = *locked}));
}

// Runs on a worker: derives the keys, which takes a good part of a second per derivation.
Reply handle(AppContext& app, const c::SecurityPrepare& command)
{
  const auto action = Security::parseAction(command.action);
  if (!action)
    return refusal(Error{"invalid-security-action", "Unknown security action: " + command.action, {}});
  if (auto prepared = app.security().prepare(*action, command.current, command.password); !prepared)
    return refusal(prepared.error());
  return Reply::success();
}

Reply handle(AppContext& app, const c::SecurityApply&)
{
  auto notice = app.security().apply(app.i18n());
  if (!notice)
    return refusal(notice.error());
  return Reply::success(*notice);
}

Reply handle(AppContext& app, const c::SecurityLock&)
{
  app.lock();
  return Reply::success();
}

Reply handle(AppContext& app, const c::SecurityResetApp&)
{
  if (auto reset = app.resetApp(); !reset)
    return refusal(reset.error());
  return Reply::success();
}

} // namespace tallyhour::shell
