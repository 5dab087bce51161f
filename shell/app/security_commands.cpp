/*
 * Handles the page's security commands: reading the protection state, judging a password draft as
 * it is typed, and the two-step prepare and apply of an action, plus locking and resetting the
 * app. Each handler turns a failed result into a refusal carrying that error and otherwise replies
 * with success. `SecurityPrepare` runs on a worker and only stores the outcome; `SecurityApply`
 * carries it out, so the page sends the two in that order for each action.
 */
#include "core/crypto/passwords.hpp"
#include "shell/app/handlers.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace tallyhour::shell {

Reply handle(AppContext& app, const c::SecurityStatus&)
{
  // Calling `status` also refreshes the language and degraded flag that later worker-side
  // preparation relies on.
  auto status = app.security().status(app.i18n());
  if (!status)
    return refusal(status.error());
  // A failure in either read refuses the whole reply.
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

Reply handle(AppContext& app, const c::QueryPasswordDraft& command)
{
  // The purpose names from the page are matched exactly against these three.
  static constexpr std::pair<std::string_view, PasswordPurpose> purposes[] = {
      {"appPassword", PasswordPurpose::appPassword},
      {"newSecret", PasswordPurpose::newSecret},
      {"openSecret", PasswordPurpose::openSecret}};
  const auto* purpose =
      std::ranges::find(purposes, command.purpose, &std::pair<std::string_view, PasswordPurpose>::first);
  // An unknown purpose is refused, and the refusal message includes the name that was sent.
  if (purpose == std::end(purposes))
    return refusal(Error{"invalid-password-purpose", "Unknown password purpose: " + command.purpose, {}});
  auto status = app.security().status(app.i18n());
  if (!status)
    return refusal(status.error());
  // The draft is judged against the current protection state: whether a password is set and
  // whether encryption is set up.
  const auto view = judgePasswordDraft(
      {.current = command.current, .next = command.next, .repeat = command.repeat}, purpose->second,
      status->passwordSet, status->encryptionSetUp ? EncryptionSetUp::Yes : EncryptionSetUp::No, app.i18n());
  return Reply::success(toJson(replies::PasswordDraftView{
      .problems = view.problems, .canSubmit = view.canSubmit, .canUseCurrent = view.canUseCurrent}));
}

// Runs on a worker: derives the keys, which takes a good part of a second per derivation.
Reply handle(AppContext& app, const c::SecurityPrepare& command)
{
  const auto action = Security::parseAction(command.action);
  if (!action)
    return refusal(Error{"invalid-security-action", "Unknown security action: " + command.action, {}});
  // A refusal from prepare, such as a wrong current password, reaches the page at once even though
  // the same outcome is also kept for apply.
  if (auto prepared = app.security().prepare(*action, command.current, command.password); !prepared)
    return refusal(prepared.error());
  return Reply::success();
}

Reply handle(AppContext& app, const c::SecurityApply&)
{
  auto notice = app.security().apply(app.i18n());
  if (!notice)
    return refusal(notice.error());
  // The reply carries the notice text; it is empty after an unlock.
  return Reply::success(*notice);
}

Reply handle(AppContext& app, const c::SecurityLock&)
{
  // Locking and resetting go through the app context, not straight to Security.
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
